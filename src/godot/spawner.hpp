// Creates workers from a worker scene on a timer and wires them to the scoreboard.
#pragma once

#include <godot_cpp/classes/node2d.hpp>

namespace quillmoor {

class Spawner : public godot::Node2D {
	GDCLASS(Spawner, godot::Node2D)

protected:
	static void _bind_methods();
};

} // namespace quillmoor
