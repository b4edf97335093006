// The canvas classes: visibility, 2D positions, controls, labels and sprites, each declaring
// the properties it serves.
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>

namespace godot {

namespace {

template <typename T> T *as(Object *p_object) {
	return static_cast<T *>(p_object);
}
template <typename T> const T *as(const Object *p_object) {
	return static_cast<const T *>(p_object);
}

} // namespace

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
	offline_detail::add_engine_property(
			"CanvasItem", PropertyInfo(Variant::BOOL, "visible"),
			[](Object *p_item, const Variant &p_value) {
				as<CanvasItem>(p_item)->set_visible(p_value);
				return true;
			},
			[](const Object *p_item) { return Variant(as<CanvasItem>(p_item)->is_visible()); });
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
	offline_detail::add_engine_property(
			"Node2D", PropertyInfo(Variant::VECTOR2, "position"),
			[](Object *p_node, const Variant &p_value) {
				as<Node2D>(p_node)->set_position(p_value);
				return true;
			},
			[](const Object *p_node) { return Variant(as<Node2D>(p_node)->get_position()); });
	// As in the engine: served, but neither stored nor shown in the editor.
	offline_detail::add_engine_property(
			"Node2D", PropertyInfo(Variant::VECTOR2, "global_position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NONE),
			[](Object *p_node, const Variant &p_value) {
				as<Node2D>(p_node)->set_global_position(p_value);
				return true;
			},
			[](const Object *p_node) { return Variant(as<Node2D>(p_node)->get_global_position()); });
}

// Only the left and top offsets place a control; the right and bottom ones are taken and
// dropped, as the offline engine lays nothing out.
void Control::_bind_methods() {
	offline_detail::add_engine_property(
			"Control", PropertyInfo(Variant::FLOAT, "offset_left"),
			[](Object *p_control, const Variant &p_value) {
				Control *control = as<Control>(p_control);
				control->set_position(Vector2(real_t(double(p_value)), control->get_position().y));
				return true;
			},
			nullptr);
	offline_detail::add_engine_property(
			"Control", PropertyInfo(Variant::FLOAT, "offset_top"),
			[](Object *p_control, const Variant &p_value) {
				Control *control = as<Control>(p_control);
				control->set_position(Vector2(control->get_position().x, real_t(double(p_value))));
				return true;
			},
			nullptr);
	for (const char *ignored : { "offset_right", "offset_bottom" }) {
		offline_detail::add_engine_property(
				"Control", PropertyInfo(Variant::FLOAT, ignored), [](Object *, const Variant &) { return true; },
				nullptr);
	}
	offline_detail::add_engine_property(
			"Control", PropertyInfo(Variant::VECTOR2, "position", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
			[](Object *p_control, const Variant &p_value) {
				as<Control>(p_control)->set_position(p_value);
				return true;
			},
			[](const Object *p_control) { return Variant(as<Control>(p_control)->get_position()); });
}

void Label::_bind_methods() {
	offline_detail::add_engine_property(
			"Label", PropertyInfo(Variant::STRING, "text"),
			[](Object *p_label, const Variant &p_value) {
				as<Label>(p_label)->set_text(p_value);
				return true;
			},
			[](const Object *p_label) { return Variant(as<Label>(p_label)->get_text()); });
}

void Sprite2D::_bind_methods() {
	offline_detail::add_engine_property(
			"Sprite2D", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"),
			[](Object *p_sprite, const Variant &p_value) {
				as<Sprite2D>(p_sprite)->set_texture(Ref<Texture2D>(p_value));
				return true;
			},
			[](const Object *p_sprite) { return Variant(as<Sprite2D>(p_sprite)->get_texture()); });
}

} // namespace godot
