// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/input_event.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class InputEvent : public Resource {
	GDEXTENSION_CLASS(InputEvent, Resource)

public:
	bool is_action(const StringName &p_action, bool p_exact_match = false) const;
	bool is_action_pressed(const StringName &p_action, bool p_allow_echo = false, bool p_exact_match = false) const;
	bool is_action_released(const StringName &p_action, bool p_exact_match = false) const;
	virtual bool is_pressed() const { return false; }
	virtual bool is_echo() const { return false; }

private:
	// Whether the event matches an action, and with its modifiers exactly when asked.
	virtual bool matches_action(const StringName &p_action, bool p_exact_match) const {
		(void)p_action;
		(void)p_exact_match;
		return false;
	}
};

} // namespace godot
