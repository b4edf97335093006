// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/texture2d.hpp>.
#pragma once

#include <godot_cpp/classes/texture.hpp>

namespace godot {

class Texture2D : public Texture {
	GDEXTENSION_CLASS(Texture2D, Texture)
};

} // namespace godot
