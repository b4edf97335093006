// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/engine.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

// Holds engine-wide settings on one shared object. The setters only store values, and editor_hint
// has no setter: the friend EditorHint can change it.
class Engine : public Object {
	GDEXTENSION_CLASS(Engine, Object)
	friend class EditorHint;

	bool editor_hint = false;
	double time_scale = 1.0;
	// Ticks per simulated second; 60 makes one tick 1/60 s.
	int32_t physics_ticks_per_second = 60;

public:
	static Engine *get_singleton();

	int32_t get_physics_ticks_per_second() const { return physics_ticks_per_second; }
	void set_physics_ticks_per_second(int32_t p_ticks) { physics_ticks_per_second = p_ticks; }
	void set_time_scale(double p_time_scale) { time_scale = p_time_scale; }
	double get_time_scale() { return time_scale; }
	Object *get_singleton(const StringName &p_name) const;
	bool is_editor_hint() const { return editor_hint; }
};

} // namespace godot
