// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/navigation_polygon.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Only stored: the offline navigation treats any tile that has one as walkable as a whole.
class NavigationPolygon : public Resource {
	GDEXTENSION_CLASS(NavigationPolygon, Resource)

	PackedVector2Array vertices;
	Array polygons;

public:
	void set_vertices(const PackedVector2Array &p_vertices) { vertices = p_vertices; }
	PackedVector2Array get_vertices() const { return vertices; }
	void add_polygon(const PackedInt32Array &p_polygon) { polygons.push_back(p_polygon); }
	int32_t get_polygon_count() const { return int32_t(polygons.size()); }
	PackedInt32Array get_polygon(int32_t p_idx) const;
	void clear_polygons() { polygons = Array(); }

protected:
	static void _bind_methods();
};

} // namespace godot
