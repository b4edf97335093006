/*
 * Gives TileSetSource its class identity under Resource, with no state added.
 */
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class TileSetSource : public Resource {
	GDEXTENSION_CLASS(TileSetSource, Resource)
};

} // namespace godot
