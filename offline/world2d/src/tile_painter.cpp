// Tile sets and painted layers for tests and benchmarks, made through the engine's own API.
#include <offline/tile_painter.hpp>

#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include "world2d_access.hpp"

namespace offline {

using namespace godot;

// Puts all tiles into one atlas source with id 0. Walkable tiles get a navigation polygon over the
// whole cell and solid ones a collision outline of the same square.
Ref<TileSet> make_tile_set(
		const Vector2i &p_tile_size, const std::vector<Vector2i> &p_walkable, const std::vector<Vector2i> &p_solid) {
	Ref<TileSetAtlasSource> source;
	source.instantiate();
	source->set_texture_region_size(p_tile_size);
	Ref<NavigationPolygon> polygon;
	polygon.instantiate();
	const Vector2 half(real_t(p_tile_size.x) / 2, real_t(p_tile_size.y) / 2);
	// Corners are relative to the tile's centre: a 16 by 16 tile runs from (-8, -8) to (8, 8).
	// is_walkable() compares against just these bounds, so a smaller square would not count as
	// walkable.
	const PackedVector2Array square { Vector2(-half.x, -half.y), Vector2(half.x, -half.y), half,
		Vector2(-half.x, half.y) };
	polygon->set_vertices(square);
	polygon->add_polygon(PackedInt32Array { 0, 1, 2, 3 });
	// All walkable tiles share this one polygon resource, so editing it later would change each of
	// them.
	for (const Vector2i &atlas : p_walkable) {
		source->create_tile(atlas);
		World2DAccess::set_navigation_polygon(source.ptr(), atlas, 0, polygon);
	}
	for (const Vector2i &atlas : p_solid) {
		source->create_tile(atlas);
		World2DAccess::set_collision_points(source.ptr(), atlas, 0, square);
	}
	Ref<TileSet> tile_set;
	tile_set.instantiate();
	tile_set->set_tile_size(p_tile_size);
	// paint_layer writes source id 0 into its cells, so the two have to agree.
	tile_set->add_source(source, 0);
	return tile_set;
}

bool is_walkable_tile(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative) {
	// The painter's tiles are as large as their texture regions.
	const Vector2i size = p_source->get_texture_region_size();
	return World2DAccess::is_walkable(p_source, p_atlas_coords, p_alternative, Vector2(real_t(size.x), real_t(size.y)));
}

bool is_solid_tile(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative) {
	return World2DAccess::is_solid(p_source, p_atlas_coords, p_alternative);
}

// p_origin is the cell of the first character: with origin (5, 5), the third character of the
// second row paints cell (7, 6). Rows may differ in length.
void paint_layer(TileMapLayer *p_layer, const std::vector<std::string> &p_rows, const Vector2i &p_origin) {
	for (size_t y = 0; y < p_rows.size(); y++) {
		for (size_t x = 0; x < p_rows[y].size(); x++) {
			const Vector2i coords = p_origin + Vector2i(int32_t(x), int32_t(y));
			switch (p_rows[y][x]) {
				case '.':
					p_layer->set_cell(coords, 0, WALKABLE_TILE);
					break;
				case '#':
					p_layer->set_cell(coords, 0, SOLID_TILE);
					break;
				// Other characters leave the cell as it is, so painting over an earlier layer does
				// not erase its tiles.
				default:
					break;
			}
		}
	}
}

} // namespace offline
