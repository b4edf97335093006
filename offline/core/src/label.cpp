/*
 * Exposes the label's text as a property through its getter and setter.
 */
#include <godot_cpp/classes/label.hpp>

#include <core/property_row.hpp>

namespace godot {

void Label::_bind_methods() {
	offline_detail::add_property<&Label::get_text, &Label::set_text>("Label", PropertyInfo(Variant::STRING, "text"));
}

} // namespace godot
