/*
 * Moves a body by its velocity once per call and binds its velocity and motion mode as properties.
 * The motion mode passes through a reader that refuses unknown numbers before the setter's type is
 * formed.
 */
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>
#include <core/property_row.hpp>

namespace godot {

// Shifts the body by one tick's travel without testing for collisions, so the result is always
// false. At 60 ticks per second and time scale 1, a velocity of 120 moves it 2 units.
bool CharacterBody2D::move_and_slide() {
	const Engine *engine = Engine::get_singleton();
	const double tick = 1.0 / engine->get_physics_ticks_per_second();
	translate(velocity * real_t(tick * const_cast<Engine *>(engine)->get_time_scale()));
	return false;
}

namespace {

// The two motion modes there are; any other number is refused.
struct KnownMotionMode {
	static bool read(const Variant &p_value, CharacterBody2D::MotionMode &r_mode) {
		const int64_t mode = int64_t(p_value);
		// Compared as a full integer before the cast; on refusal r_mode is left untouched.
		if (mode != CharacterBody2D::MOTION_MODE_GROUNDED && mode != CharacterBody2D::MOTION_MODE_FLOATING) {
			return false;
		}
		r_mode = CharacterBody2D::MotionMode(mode);
		return true;
	}
};

} // namespace

void CharacterBody2D::_bind_methods() {
	offline_detail::add_property<&CharacterBody2D::get_velocity, &CharacterBody2D::set_velocity>(
			"CharacterBody2D", PropertyInfo(Variant::VECTOR2, "velocity"));
	offline_detail::add_property<&CharacterBody2D::get_motion_mode, &CharacterBody2D::set_motion_mode, KnownMotionMode>(
			"CharacterBody2D", PropertyInfo(Variant::INT, "motion_mode"));
}

} // namespace godot
