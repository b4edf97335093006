// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/input_event_action.hpp>.
#pragma once

#include <godot_cpp/classes/input_event.hpp>

namespace godot {

// An event that carries an action's name directly, with a pressed state, so matching is a plain
// comparison of names.
class InputEventAction : public InputEvent {
	GDEXTENSION_CLASS(InputEventAction, InputEvent)

	StringName action;
	bool pressed = false;

public:
	void set_action(const StringName &p_action) { action = p_action; }
	StringName get_action() const { return action; }
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }

private:
	// The exact-match flag is ignored, as this event has no modifiers to compare.
	bool matches_action(const StringName &p_action, bool) const override { return action == p_action; }
};

} // namespace godot
