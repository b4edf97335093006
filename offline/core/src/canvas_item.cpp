/*
 * Works out whether an item is shown from the visible flags up its branch, and exposes its own
 * flag as a property.
 */
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/property_row.hpp>

namespace godot {

bool CanvasItem::is_visible_in_tree() const {
	for (const Node *n = this; n; n = n->get_parent()) {
		// Ancestors of other types cast to null and hide nothing.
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

} // namespace godot
