/*
 * Keeps a label's text as plain data: setting it stores the string and triggers no layout or
 * drawing.
 */
#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

class Label : public Control {
	GDOFFLINE_ENGINE_CLASS(Label, Control)

	String text;

public:
	void set_text(const String &p_text) { text = p_text; }
	String get_text() const { return text; }

protected:
	bool _offline_set(const StringName &p_name, const Variant &p_value) override;
	bool _offline_get(const StringName &p_name, Variant &r_value) const override;
};

} // namespace godot
