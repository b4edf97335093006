#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>

namespace godot {

void CollisionObject2D::_bind_methods() {
	using offline_detail::self;
	offline_detail::add_engine_property(
			"CollisionObject2D", PropertyInfo(Variant::INT, "collision_layer"),
			[](Object *p_object, const Variant &p_value) {
				self<CollisionObject2D>(p_object).collision_layer = uint32_t(int64_t(p_value));
				return true;
			},
			[](const Object *p_object) { return Variant(int64_t(self<CollisionObject2D>(p_object).collision_layer)); });
	offline_detail::add_engine_property(
			"CollisionObject2D", PropertyInfo(Variant::INT, "collision_mask"),
			[](Object *p_object, const Variant &p_value) {
				self<CollisionObject2D>(p_object).collision_mask = uint32_t(int64_t(p_value));
				return true;
			},
			[](const Object *p_object) { return Variant(int64_t(self<CollisionObject2D>(p_object).collision_mask)); });
}

bool CharacterBody2D::move_and_slide() {
	const Engine *engine = Engine::get_singleton();
	const double tick = 1.0 / engine->get_physics_ticks_per_second();
	translate(velocity * real_t(tick * const_cast<Engine *>(engine)->get_time_scale()));
	return false;
}

void CharacterBody2D::_bind_methods() {
	using offline_detail::self;
	offline_detail::add_engine_property(
			"CharacterBody2D", PropertyInfo(Variant::VECTOR2, "velocity"),
			[](Object *p_body, const Variant &p_value) {
				self<CharacterBody2D>(p_body).velocity = p_value;
				return true;
			},
			[](const Object *p_body) { return Variant(self<CharacterBody2D>(p_body).velocity); });
	offline_detail::add_engine_property(
			"CharacterBody2D", PropertyInfo(Variant::INT, "motion_mode"),
			[](Object *p_body, const Variant &p_value) {
				const int64_t mode = int64_t(p_value);
				if (mode != MOTION_MODE_GROUNDED && mode != MOTION_MODE_FLOATING) {
					return false;
				}
				self<CharacterBody2D>(p_body).motion_mode = mode;
				return true;
			},
			[](const Object *p_body) { return Variant(self<CharacterBody2D>(p_body).motion_mode); });
}

} // namespace godot
