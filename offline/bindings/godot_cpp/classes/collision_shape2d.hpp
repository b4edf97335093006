// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/collision_shape2d.hpp>.
#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

// Gives a shape a place in the node tree, with a switch to disable it.
class CollisionShape2D : public Node2D {
	GDEXTENSION_CLASS(CollisionShape2D, Node2D)
	friend class World2DAccess;

	// Reference counted, so many nodes can share one shape; resizing a shared circle resizes it
	// for them all.
	Ref<Shape2D> shape;
	bool disabled = false;

public:
	void set_shape(const Ref<Shape2D> &p_shape) { shape = p_shape; }
	Ref<Shape2D> get_shape() const { return shape; }
	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

protected:
	static void _bind_methods();
};

} // namespace godot
