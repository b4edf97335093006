// The canvas classes: visibility, 2D positions, controls, labels and sprites, each declaring
// the properties it serves.
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>
#include <core/property_row.hpp>

namespace godot {

bool CanvasItem::is_visible_in_tree() const {
	for (const Node *n = this; n; n = n->get_parent()) {
		const CanvasItem *item = Object::cast_to<CanvasItem>(n);
		if (item && !item->visible) {
			return false;
		}
	}
	return is_inside_tree();
}

void CanvasItem::_bind_methods() {
	offline_detail::add_property<&CanvasItem::is_visible, &CanvasItem::set_visible>(
			"CanvasItem", PropertyInfo(Variant::BOOL, "visible"));
}

Vector2 Node2D::get_global_position() const {
	Vector2 global = position;
	for (const Node *n = get_parent(); n; n = n->get_parent()) {
		if (const Node2D *n2d = Object::cast_to<Node2D>(n)) {
			global += n2d->position;
		} else if (Object::cast_to<CanvasItem>(n) == nullptr) {
			break; // a plain Node or a canvas layer starts a new coordinate space
		}
	}
	return global;
}

void Node2D::set_global_position(const Vector2 &p_position) {
	position += p_position - get_global_position();
}

void Node2D::_bind_methods() {
	offline_detail::add_property<&Node2D::get_position, &Node2D::set_position>(
			"Node2D", PropertyInfo(Variant::VECTOR2, "position"));
	// As in the engine: served, but neither stored nor shown in the editor.
	offline_detail::add_property<&Node2D::get_global_position, &Node2D::set_global_position>(
			"Node2D", PropertyInfo(Variant::VECTOR2, "global_position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NONE));
}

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

void Label::_bind_methods() {
	offline_detail::add_property<&Label::get_text, &Label::set_text>("Label", PropertyInfo(Variant::STRING, "text"));
}

void Sprite2D::_bind_methods() {
	offline_detail::add_property<&Sprite2D::get_texture, &Sprite2D::set_texture>(
			"Sprite2D", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"));
}

} // namespace godot
