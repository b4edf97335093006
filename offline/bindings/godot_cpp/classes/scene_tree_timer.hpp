// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/scene_tree_timer.hpp>.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class SceneTreeTimer : public RefCounted {
	GDEXTENSION_CLASS(SceneTreeTimer, RefCounted)

	double time_left = 0;
	bool process_always = true;
	bool process_in_physics = false;
	bool ignore_time_scale = false;

public:
	// As the engine keeps it: never below zero, and zero for NaN, so such a timer runs out at
	// the next timer step.
	void set_time_left(double p_time) { time_left = p_time > 0 ? p_time : 0; }
	double get_time_left() const { return time_left; }

protected:
	static void _bind_methods();

private:
	// The tree creates, counts down and drops its timers.
	friend class SceneTree;
};

} // namespace godot
