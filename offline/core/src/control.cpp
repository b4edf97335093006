#include <godot_cpp/classes/control.hpp>

#include <core/property_row.hpp>

namespace godot {

// Only the left and top offsets place a control; the right and bottom ones are taken and
// dropped, as the offline engine lays nothing out.
void Control::_bind_methods() {
	offline_detail::add_engine_property(
			"Control", PropertyInfo(Variant::FLOAT, "offset_left"),
			[](Object *p_control, const Variant &p_value) {
				Control &control = offline_detail::self<Control>(p_control);
				control.set_position(Vector2(real_t(double(p_value)), control.get_position().y));
				return true;
			},
			nullptr);
	offline_detail::add_engine_property(
			"Control", PropertyInfo(Variant::FLOAT, "offset_top"),
			[](Object *p_control, const Variant &p_value) {
				Control &control = offline_detail::self<Control>(p_control);
				control.set_position(Vector2(control.get_position().x, real_t(double(p_value))));
				return true;
			},
			nullptr);
	for (const char *ignored : { "offset_right", "offset_bottom" }) {
		offline_detail::add_engine_property(
				"Control", PropertyInfo(Variant::FLOAT, ignored), [](Object *, const Variant &) { return true; },
				nullptr);
	}
	offline_detail::add_property<&Control::get_position, &Control::set_position>(
			"Control", PropertyInfo(Variant::VECTOR2, "position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
}

} // namespace godot
