/*
 * Binds the shape and the disabled flag as properties. Each names its own reader: ResourceOrNull
 * for the shape, and OfType with BOOL for the flag.
 */
#include <godot_cpp/classes/collision_shape2d.hpp>

#include <core/property_row.hpp>

namespace godot {

void CollisionShape2D::_bind_methods() {
	using namespace offline_detail;
	add_property<&CollisionShape2D::get_shape, &CollisionShape2D::set_shape, ResourceOrNull>(
			"CollisionShape2D", PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"));
	add_property<&CollisionShape2D::is_disabled, &CollisionShape2D::set_disabled, OfType<Variant::BOOL>>(
			"CollisionShape2D", PropertyInfo(Variant::BOOL, "disabled"));
}

} // namespace godot
