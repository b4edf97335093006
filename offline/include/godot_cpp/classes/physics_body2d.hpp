/*
 * Gives PhysicsBody2D its class identity under CollisionObject2D, with no state added.
 */
#pragma once

#include <godot_cpp/classes/collision_object2d.hpp>

namespace godot {

class PhysicsBody2D : public CollisionObject2D {
	GDEXTENSION_CLASS(PhysicsBody2D, CollisionObject2D)
};

} // namespace godot
