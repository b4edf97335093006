// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/input_event_key.hpp>.
#pragma once

#include <godot_cpp/classes/input_event_with_modifiers.hpp>

namespace godot {

// A key event holding a keycode with pressed and echo states, which override the base class's
// constant false answers. Echo is stored apart from pressed, so setting one leaves the other
// unchanged.
class InputEventKey : public InputEventWithModifiers {
	GDEXTENSION_CLASS(InputEventKey, InputEventWithModifiers)

	bool pressed = false;
	bool echo = false;
	// Stays KEY_NONE until set_keycode is called.
	Key keycode = KEY_NONE;

public:
	void set_pressed(bool p_pressed) { pressed = p_pressed; }
	bool is_pressed() const override { return pressed; }
	void set_keycode(Key p_keycode) { keycode = p_keycode; }
	Key get_keycode() const { return keycode; }
	void set_echo(bool p_echo) { echo = p_echo; }
	bool is_echo() const override { return echo; }

private:
	bool matches_action(const StringName &p_action, bool p_exact_match) const override;
};

} // namespace godot
