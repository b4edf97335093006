#include <godot_cpp/classes/navigation_polygon.hpp>

#include <core/property_row.hpp>

namespace godot {

PackedInt32Array NavigationPolygon::get_polygon(int32_t p_idx) const {
	if (p_idx < 0 || p_idx >= polygons.size()) {
		return PackedInt32Array();
	}
	return polygons[p_idx];
}

void NavigationPolygon::_bind_methods() {
	using namespace offline_detail;
	add_property<&NavigationPolygon::get_vertices, &NavigationPolygon::set_vertices,
			OfType<Variant::PACKED_VECTOR2_ARRAY>>(
			"NavigationPolygon", PropertyInfo(Variant::PACKED_VECTOR2_ARRAY, "vertices"));
	// The bindings reach the polygons one by one; the scene format stores them as one array.
	add_property<&NavigationPolygon::polygons, &NavigationPolygon::polygons, OfType<Variant::ARRAY>>(
			"NavigationPolygon", PropertyInfo(Variant::ARRAY, "polygons"));
}

} // namespace godot
