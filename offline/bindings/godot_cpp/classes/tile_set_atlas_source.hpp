// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/tile_set_atlas_source.hpp>.
#pragma once

#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/tile_set_source.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <map>
#include <utility>

namespace godot {

// Tiles keyed by atlas coordinates and alternative; each may carry a navigation polygon on
// navigation layer 0 (walkable) and collision points on physics layer 0 (solid).
class TileSetAtlasSource : public TileSetSource {
	GDEXTENSION_CLASS(TileSetAtlasSource, TileSetSource)

public:
	void set_texture(const Ref<Texture2D> &p_texture) { texture = p_texture; }
	Ref<Texture2D> get_texture() const { return texture; }
	void set_texture_region_size(const Vector2i &p_size) { texture_region_size = p_size; }
	Vector2i get_texture_region_size() const { return texture_region_size; }
	void create_tile(const Vector2i &p_atlas_coords, const Vector2i &p_size = Vector2i(1, 1));
	void remove_tile(const Vector2i &p_atlas_coords);
	bool has_tile(const Vector2i &p_atlas_coords) const;
	int32_t get_tiles_count() const;

protected:
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value) override;
	bool _get(const StringName &p_name, Variant &r_value) const override;

private:
	friend class World2DAccess;

	struct Tile {
		Ref<NavigationPolygon> navigation;
		PackedVector2Array collision_points;
	};
	// (atlas x, atlas y, alternative)
	using TileKey = std::pair<std::pair<int32_t, int32_t>, int32_t>;

	Ref<Texture2D> texture;
	Vector2i texture_region_size = Vector2i(16, 16);
	std::map<TileKey, Tile> tiles;

	const Tile *find_tile(const Vector2i &p_atlas_coords, int32_t p_alternative) const;
	// What the bindings reach through TileData, set on the tile itself.
	void set_navigation_polygon(
			const Vector2i &p_atlas_coords, int32_t p_alternative, const Ref<NavigationPolygon> &p_polygon);
	void set_collision_points(
			const Vector2i &p_atlas_coords, int32_t p_alternative, const PackedVector2Array &p_points);
	// With a navigation polygon that covers its cell of p_cell_size exactly: only such polygons
	// meet their neighbours edge to edge, which is how Godot's navigation map joins them.
	bool is_walkable(const Vector2i &p_atlas_coords, int32_t p_alternative, const Vector2 &p_cell_size) const;
	bool is_solid(const Vector2i &p_atlas_coords, int32_t p_alternative) const;
};

} // namespace godot
