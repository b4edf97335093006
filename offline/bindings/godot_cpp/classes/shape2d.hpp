// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/shape2d.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Shape2D : public Resource {
	GDEXTENSION_CLASS(Shape2D, Resource)
};

} // namespace godot
