/*
 * Holds a timer's remaining time and three flags on how it is to be counted. It does no counting
 * itself.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class SceneTreeTimer : public RefCounted {
	GDOFFLINE_ENGINE_CLASS(SceneTreeTimer, RefCounted)

	double time_left = 0;
	bool process_always = true;
	bool process_in_physics = false;
	bool ignore_time_scale = false;

public:
	// Changes the time alone; the flags keep what _configure gave them.
	void set_time_left(double p_time) { time_left = p_time; }
	double get_time_left() const { return time_left; }

	// Offline engine internals.
	void _configure(double p_time, bool p_process_always, bool p_process_in_physics, bool p_ignore_time_scale) {
		// Overwrites all four fields, so nothing remains of an earlier setup.
		time_left = p_time;
		process_always = p_process_always;
		process_in_physics = p_process_in_physics;
		ignore_time_scale = p_ignore_time_scale;
	}
	bool _process_always() const { return process_always; }
	bool _process_in_physics() const { return process_in_physics; }
	bool _ignore_time_scale() const { return ignore_time_scale; }
};

} // namespace godot
