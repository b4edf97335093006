/*
 * Gives Shape2D its class identity under Resource, with no state added.
 */
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Shape2D : public Resource {
	GDEXTENSION_CLASS(Shape2D, Resource)
};

} // namespace godot
