/*
 * Gives Texture2D its class identity under Texture, with no state added.
 */
#pragma once

#include <godot_cpp/classes/texture.hpp>

namespace godot {

class Texture2D : public Texture {
	GDOFFLINE_ENGINE_CLASS(Texture2D, Texture)
};

} // namespace godot
