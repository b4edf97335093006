// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/tile_set_source.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class TileSetSource : public Resource {
	GDEXTENSION_CLASS(TileSetSource, Resource)
};

} // namespace godot
