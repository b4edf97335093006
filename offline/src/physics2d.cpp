/*
 * Moves character bodies by their velocity and keeps the collision bits of collision objects. No
 * collision is looked for here, and unknown property names go up the class chain.
 */
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/classes/engine.hpp>

namespace godot {

bool CollisionObject2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "collision_layer") {
		// Goes through a 64-bit integer, so -1 sets all 32 bits and reads back as 4294967295.
		collision_layer = uint32_t(int64_t(p_value));
		return true;
	}
	if (p_name == "collision_mask") {
		collision_mask = uint32_t(int64_t(p_value));
		return true;
	}
	return Node2D::_offline_set(p_name, p_value);
}

bool CollisionObject2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "collision_layer") {
		r_value = int64_t(collision_layer);
		return true;
	}
	if (p_name == "collision_mask") {
		r_value = int64_t(collision_mask);
		return true;
	}
	return Node2D::_offline_get(p_name, r_value);
}

bool CharacterBody2D::move_and_slide() {
	const Engine *engine = Engine::get_singleton();
	const double tick = 1.0 / engine->get_physics_ticks_per_second();
	// At 60 ticks per second a velocity of 120 moves the body 2 pixels, or 1 at half time scale.
	// The result is false because no collision is tested.
	translate(velocity * real_t(tick * const_cast<Engine *>(engine)->get_time_scale()));
	return false;
}

bool CharacterBody2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "velocity") {
		velocity = p_value;
		return true;
	}
	return PhysicsBody2D::_offline_set(p_name, p_value);
}

bool CharacterBody2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "velocity") {
		r_value = velocity;
		return true;
	}
	return PhysicsBody2D::_offline_get(p_name, r_value);
}

} // namespace godot
