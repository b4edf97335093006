// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/collision_object2d.hpp>.
#pragma once

#include <godot_cpp/classes/node2d.hpp>

namespace godot {

// Stores the layer bits an object sits on and the mask bits it looks for, as plain values.
class CollisionObject2D : public Node2D {
	GDEXTENSION_CLASS(CollisionObject2D, Node2D)

	uint32_t collision_layer = 1;
	// Both default to 1, so untouched objects share bit 0: 1 & 1 is non-zero.
	uint32_t collision_mask = 1;

public:
	void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
	uint32_t get_collision_mask() const { return collision_mask; }

protected:
	static void _bind_methods();
};

} // namespace godot
