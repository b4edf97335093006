#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class TileSetSource : public Resource {
	GDOFFLINE_ENGINE_CLASS(TileSetSource, Resource)
};

} // namespace godot
