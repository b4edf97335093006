// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/input_event_from_window.hpp>.
#pragma once

#include <godot_cpp/classes/input_event.hpp>

namespace godot {

class InputEventFromWindow : public InputEvent {
	GDEXTENSION_CLASS(InputEventFromWindow, InputEvent)
};

} // namespace godot
