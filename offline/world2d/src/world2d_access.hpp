// The 2D world's side of its classes: the overlaps it keeps on areas, the shapes and cells it
// reads each tick, an agent's planned path, and the tile data the bindings reach through
// TileData. Only these classes befriend World2DAccess.
#pragma once

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include <vector>

namespace godot {

class World2DAccess {
public:
	static std::vector<uint64_t> &overlaps(Area2D *p_area) { return p_area->overlaps; }
	static std::vector<uint64_t> &detected_by(Area2D *p_area) { return p_area->detected_by; }
	// The shape without a reference taken, for the world's per-tick pass.
	static const Shape2D *shape(const CollisionShape2D *p_node) { return p_node->shape.ptr(); }
	static const auto &cells(const TileMapLayer *p_layer) { return p_layer->cells; }
	static const std::vector<Vector2> &planned_path(NavigationAgent2D *p_agent) { return p_agent->planned_path(); }
	static int64_t reachability_queries(const NavigationAgent2D *p_agent) { return p_agent->reachability_queries; }
	static void set_navigation_polygon(TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords,
			int32_t p_alternative, const Ref<NavigationPolygon> &p_polygon) {
		p_source->set_navigation_polygon(p_atlas_coords, p_alternative, p_polygon);
	}
	static void set_collision_points(TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords,
			int32_t p_alternative, const PackedVector2Array &p_points) {
		p_source->set_collision_points(p_atlas_coords, p_alternative, p_points);
	}
	static bool is_walkable(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative,
			const Vector2 &p_cell_size) {
		return p_source->is_walkable(p_atlas_coords, p_alternative, p_cell_size);
	}
	static bool is_solid(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative) {
		return p_source->is_solid(p_atlas_coords, p_alternative);
	}
};

} // namespace godot
