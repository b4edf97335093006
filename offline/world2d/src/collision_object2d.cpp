/*
 * Binds the collision layer and mask as two separate integer properties. Neither names a reader of
 * its own, so add_property's default one applies.
 */
#include <godot_cpp/classes/collision_object2d.hpp>

#include <core/property_row.hpp>

namespace godot {

void CollisionObject2D::_bind_methods() {
	offline_detail::add_property<&CollisionObject2D::get_collision_layer, &CollisionObject2D::set_collision_layer>(
			"CollisionObject2D", PropertyInfo(Variant::INT, "collision_layer"));
	offline_detail::add_property<&CollisionObject2D::get_collision_mask, &CollisionObject2D::set_collision_mask>(
			"CollisionObject2D", PropertyInfo(Variant::INT, "collision_mask"));
}

} // namespace godot
