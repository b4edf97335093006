#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/node2d.hpp>

#include <core/property_row.hpp>

namespace godot {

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

} // namespace godot
