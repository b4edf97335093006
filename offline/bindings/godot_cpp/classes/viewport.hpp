// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/viewport.hpp>.
#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class InputEvent;

class Viewport : public Node {
	GDEXTENSION_CLASS(Viewport, Node)

public:
	// Delivers an event to _unhandled_input, last node of the tree first, as nothing else consumes it.
	void push_input(const Ref<InputEvent> &p_event, bool p_in_local_coords = false);
	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }

private:
	bool input_handled = false;
};

} // namespace godot
