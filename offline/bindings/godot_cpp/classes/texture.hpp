// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/texture.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Texture : public Resource {
	GDEXTENSION_CLASS(Texture, Resource)
};

} // namespace godot
