// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/physics_body2d.hpp>.
#pragma once

#include <godot_cpp/classes/collision_object2d.hpp>

namespace godot {

class PhysicsBody2D : public CollisionObject2D {
	GDEXTENSION_CLASS(PhysicsBody2D, CollisionObject2D)
};

} // namespace godot
