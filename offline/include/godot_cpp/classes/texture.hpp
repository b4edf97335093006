/*
 * Gives Texture its class identity under Resource, with no state added.
 */
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Texture : public Resource {
	GDEXTENSION_CLASS(Texture, Resource)
};

} // namespace godot
