// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/character_body2d.hpp>.
#pragma once

#include <godot_cpp/classes/physics_body2d.hpp>

namespace godot {

class CharacterBody2D : public PhysicsBody2D {
	GDEXTENSION_CLASS(CharacterBody2D, PhysicsBody2D)

	Vector2 velocity;
	int64_t motion_mode = 0;

public:
	enum MotionMode {
		MOTION_MODE_GROUNDED = 0,
		MOTION_MODE_FLOATING = 1,
	};

	// Moves by velocity times the physics tick; the offline world has no solid obstacles.
	bool move_and_slide();
	void set_velocity(const Vector2 &p_velocity) { velocity = p_velocity; }
	Vector2 get_velocity() const { return velocity; }
	// Stored only: offline there are no floors, walls or slopes for either mode to treat apart.
	void set_motion_mode(CharacterBody2D::MotionMode p_mode) { motion_mode = p_mode; }
	CharacterBody2D::MotionMode get_motion_mode() const { return CharacterBody2D::MotionMode(motion_mode); }

protected:
	static void _bind_methods();
};

} // namespace godot
