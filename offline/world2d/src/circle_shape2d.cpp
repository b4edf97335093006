/*
 * Binds the circle's radius as a float property, its incoming values read through RealNumber.
 */
#include <godot_cpp/classes/circle_shape2d.hpp>

#include <core/property_row.hpp>

namespace godot {

void CircleShape2D::_bind_methods() {
	offline_detail::add_property<&CircleShape2D::get_radius, &CircleShape2D::set_radius, offline_detail::RealNumber>(
			"CircleShape2D", PropertyInfo(Variant::FLOAT, "radius"));
}

} // namespace godot
