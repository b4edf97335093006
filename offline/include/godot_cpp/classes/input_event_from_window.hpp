/*
 * Gives InputEventFromWindow its class identity under InputEvent, with no state added.
 */
#pragma once

#include <godot_cpp/classes/input_event.hpp>

namespace godot {

class InputEventFromWindow : public InputEvent {
	GDEXTENSION_CLASS(InputEventFromWindow, InputEvent)
};

} // namespace godot
