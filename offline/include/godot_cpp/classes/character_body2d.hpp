#pragma once

#include <godot_cpp/classes/physics_body2d.hpp>

namespace godot {

class CharacterBody2D : public PhysicsBody2D {
	GDEXTENSION_CLASS(CharacterBody2D, PhysicsBody2D)

	Vector2 velocity;

public:
	// Moves by velocity times the physics tick; the offline world has no solid obstacles.
	bool move_and_slide();
	void set_velocity(const Vector2 &p_velocity) { velocity = p_velocity; }
	Vector2 get_velocity() const { return velocity; }

protected:
	static void _bind_methods();
};

} // namespace godot
