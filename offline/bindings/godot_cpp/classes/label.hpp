// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/label.hpp>.
#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

class Label : public Control {
	GDEXTENSION_CLASS(Label, Control)

	String text;

public:
	void set_text(const String &p_text) { text = p_text; }
	String get_text() const { return text; }

protected:
	static void _bind_methods();
};

} // namespace godot
