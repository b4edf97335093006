// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/input_event_with_modifiers.hpp>.
#pragma once

#include <godot_cpp/classes/input_event_from_window.hpp>

namespace godot {

// Carries the alt, shift and ctrl state of an input event as three independent flags. All start as
// not pressed and change only through their setters, so whoever builds the event sets them before
// delivering it.
class InputEventWithModifiers : public InputEventFromWindow {
	GDEXTENSION_CLASS(InputEventWithModifiers, InputEventFromWindow)

	bool alt = false;
	bool shift = false;
	bool ctrl = false;

public:
	void set_alt_pressed(bool p_pressed) { alt = p_pressed; }
	bool is_alt_pressed() const { return alt; }
	void set_shift_pressed(bool p_pressed) { shift = p_pressed; }
	bool is_shift_pressed() const { return shift; }
	void set_ctrl_pressed(bool p_pressed) { ctrl = p_pressed; }
	bool is_ctrl_pressed() const { return ctrl; }
};

} // namespace godot
