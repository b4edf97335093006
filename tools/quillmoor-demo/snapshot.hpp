// A picture of a running farm: the tile map, every worker and the wheat it carries.
#pragma once

#include <cstdint>
#include <string>

namespace godot {
class Node;
}

namespace quillmoor::demo {

struct SnapshotTitle {
	double seconds = 0.0;
	int64_t workers = 0;
	int64_t deliveries = 0;
};

// An SVG document of the scene under p_scene. One <circle class="worker"> per Worker whose
// position is finite; the title counts the workers and tiles left out.
std::string snapshotSvg(godot::Node *p_scene, const SnapshotTitle &p_title);

} // namespace quillmoor::demo
