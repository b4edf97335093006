/*
 * Reports which areas overlap this one and keeps the area listed with its tree's 2D world.
 * Entering the tree adds the area to that world and leaving removes it, while the queries only
 * read the stored overlap ids.
 */
#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "world2d.hpp"

#include <algorithm>

namespace godot {

void Area2D::_bind_methods() {
	const PropertyInfo area(Variant::OBJECT, "area", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Area2D");
	ClassDB::add_signal("Area2D", MethodInfo("area_entered", area));
	ClassDB::add_signal("Area2D", MethodInfo("area_exited", area));
}

TypedArray<Area2D> Area2D::get_overlapping_areas() const {
	TypedArray<Area2D> result;
	for (uint64_t id : overlaps) {
		// Ids are looked up afresh, so an area that no longer exists is left out.
		if (Area2D *area = ObjectDB::get_instance<Area2D>(id)) {
			result.push_back(area);
		}
	}
	return result;
}

bool Area2D::overlaps_area(Node *p_area) const {
	// The binary search needs overlaps sorted by ascending instance id.
	return p_area && std::binary_search(overlaps.begin(), overlaps.end(), p_area->get_instance_id());
}

void Area2D::_notificationv(int32_t p_what, bool p_reversed) {
	CollisionObject2D::_notificationv(p_what, p_reversed);
	if (p_what == NOTIFICATION_ENTER_TREE) {
		offline_detail::world_of(get_tree())->add_area(this);
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		offline_detail::world_of(get_tree())->remove_area(this);
	}
}

} // namespace godot
