// Tile sets and their atlas sources: which tiles are walkable or solid. Every change that can
// alter a navigation map bumps the navigation revision.
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <offline/text.hpp>

#include <core/class_info.hpp>
#include <core/property_row.hpp>

#include "world2d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace godot {

using offline_detail::bump_navigation_revision;

// TileSetAtlasSource

namespace {

// A per-tile property name "X:Y/A" or "X:Y/A/rest"; "X:Y/name" (tile settings other than
// alternatives) leaves has_alternative false.
struct TilePropertyName {
	Vector2i atlas;
	bool has_alternative = false;
	int32_t alternative = 0;
	// What follows the alternative's slash, or all that follows the atlas coordinates when there
	// is no alternative.
	std::string rest;
};

// Reads digits only, with no sign, and moves r_pos past them even when it fails. Nine digits at
// most keep the value within int32_t: 999999999 fits, while ten digits might not.
bool parse_number(const std::string &p_text, size_t &r_pos, int32_t &r_value) {
	size_t start = r_pos;
	while (r_pos < p_text.size() && std::isdigit(static_cast<unsigned char>(p_text[r_pos]))) {
		r_pos++;
	}
	if (r_pos == start || r_pos - start > 9) {
		return false;
	}
	r_value = int32_t(std::strtol(p_text.c_str() + start, nullptr, 10));
	return true;
}

// For example, "1:2/0/physics_layer_0/polygon_0/points" gives atlas (1, 2), alternative 0 and the
// rest "physics_layer_0/polygon_0/points". A name of another form returns false, which lets the
// caller pass it to the base class.
bool parse_tile_property(const std::string &p_name, TilePropertyName &r_parsed) {
	size_t pos = 0;
	// The order of the tests matters: the end of the text is checked before the separator is read,
	// and reading it steps past it.
	if (!parse_number(p_name, pos, r_parsed.atlas.x) || pos >= p_name.size() || p_name[pos++] != ':') {
		return false;
	}
	if (!parse_number(p_name, pos, r_parsed.atlas.y) || pos >= p_name.size() || p_name[pos++] != '/') {
		return false;
	}
	// Kept because parse_number may move pos before the text proves not to be an alternative.
	// "1:2/size" and "1:2/0abc" both end up here whole, as "size" and "0abc"; "1:2/" has nothing
	// left and fails.
	size_t after_slash = pos;
	if (!parse_number(p_name, pos, r_parsed.alternative) || (pos < p_name.size() && p_name[pos] != '/')) {
		r_parsed.rest = p_name.substr(after_slash);
		return !r_parsed.rest.empty();
	}
	r_parsed.has_alternative = true;
	// "1:2/0" leaves the rest empty, which _set and _get take as the tile alternative itself.
	if (pos < p_name.size()) {
		r_parsed.rest = p_name.substr(pos + 1);
	}
	return true;
}

// Only these two settings of a tile are stored, both of layer 0, and for collision only the first
// polygon.
const char *const NAVIGATION_POLYGON = "navigation_layer_0/polygon";
const char *const COLLISION_POINTS = "physics_layer_0/polygon_0/points";

} // namespace

// Returns a pointer into tiles, or null when there is no such tile; do not hold it across a
// removal.
const TileSetAtlasSource::Tile *TileSetAtlasSource::find_tile(
		const Vector2i &p_atlas_coords, int32_t p_alternative) const {
	auto it = tiles.find({ { p_atlas_coords.x, p_atlas_coords.y }, p_alternative });
	return it == tiles.end() ? nullptr : &it->second;
}

// Creates alternative 0, the base tile. try_emplace leaves an existing tile with its polygon and
// collision points, so creating it twice loses nothing.
void TileSetAtlasSource::create_tile(const Vector2i &p_atlas_coords, const Vector2i &) {
	tiles.try_emplace({ { p_atlas_coords.x, p_atlas_coords.y }, 0 });
	bump_navigation_revision();
}

void TileSetAtlasSource::remove_tile(const Vector2i &p_atlas_coords) {
	// Keys sort by atlas coordinates, then alternative, so starting from the lowest possible
	// alternative finds the first entry of this tile. The loop then removes the base tile with all
	// its alternatives.
	auto it = tiles.lower_bound({ { p_atlas_coords.x, p_atlas_coords.y }, INT32_MIN });
	while (it != tiles.end() && it->first.first == std::make_pair(p_atlas_coords.x, p_atlas_coords.y)) {
		it = tiles.erase(it);
	}
	bump_navigation_revision();
}

bool TileSetAtlasSource::has_tile(const Vector2i &p_atlas_coords) const {
	return find_tile(p_atlas_coords, 0);
}

int32_t TileSetAtlasSource::get_tiles_count() const {
	int32_t count = 0;
	for (const auto &[key, tile] : tiles) {
		// Only base tiles count: a tile with alternatives 0, 1 and 2 adds one.
		count += key.second == 0 ? 1 : 0;
	}
	return count;
}

// Creates the tile alternative when it is not there yet, so a scene's properties need no "X:Y/A"
// entry ahead of this one.
void TileSetAtlasSource::set_navigation_polygon(
		const Vector2i &p_atlas_coords, int32_t p_alternative, const Ref<NavigationPolygon> &p_polygon) {
	tiles[{ { p_atlas_coords.x, p_atlas_coords.y }, p_alternative }].navigation = p_polygon;
	bump_navigation_revision();
}

// Also creates a missing alternative. The navigation revision stays as it is, since is_walkable()
// does not look at collision points.
void TileSetAtlasSource::set_collision_points(
		const Vector2i &p_atlas_coords, int32_t p_alternative, const PackedVector2Array &p_points) {
	tiles[{ { p_atlas_coords.x, p_atlas_coords.y }, p_alternative }].collision_points = p_points;
}

// A tile is walkable when the bounding box of its polygon's vertices matches the cell, centred on
// the origin. For 16 by 16 cells the box has to run from (-8, -8) to (8, 8), give or take 0.01 on
// each side.
bool TileSetAtlasSource::is_walkable(
		const Vector2i &p_atlas_coords, int32_t p_alternative, const Vector2 &p_cell_size) const {
	const Tile *tile = find_tile(p_atlas_coords, p_alternative);
	if (!tile || tile->navigation.is_null() || tile->navigation->get_polygon_count() == 0) {
		return false;
	}
	const PackedVector2Array vertices = tile->navigation->get_vertices();
	if (vertices.is_empty()) {
		return false;
	}
	// The box starts from the first vertex rather than zero, which would wrongly pull the origin
	// into a polygon lying to one side.
	Vector2 low = vertices[0];
	Vector2 high = vertices[0];
	for (const Vector2 &vertex : vertices) {
		low = Vector2(std::min(low.x, vertex.x), std::min(low.y, vertex.y));
		high = Vector2(std::max(high.x, vertex.x), std::max(high.y, vertex.y));
	}
	const Vector2 half = p_cell_size / 2;
	const real_t slack = 0.01f;
	// Each side is compared by absolute difference, so a polygon larger than the cell fails just
	// as a smaller one does.
	return std::abs(low.x + half.x) <= slack && std::abs(low.y + half.y) <= slack &&
		   std::abs(high.x - half.x) <= slack && std::abs(high.y - half.y) <= slack;
}

bool TileSetAtlasSource::is_solid(const Vector2i &p_atlas_coords, int32_t p_alternative) const {
	const Tile *tile = find_tile(p_atlas_coords, p_alternative);
	return tile && !tile->collision_points.is_empty();
}

void TileSetAtlasSource::_bind_methods() {
	using namespace offline_detail;
	add_property<&TileSetAtlasSource::get_texture, &TileSetAtlasSource::set_texture, ResourceOrNull>(
			"TileSetAtlasSource", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"));
	add_property<&TileSetAtlasSource::get_texture_region_size, &TileSetAtlasSource::set_texture_region_size,
			OfType<Variant::VECTOR2I>>("TileSetAtlasSource", PropertyInfo(Variant::VECTOR2I, "texture_region_size"));
}

// The per-tile properties ("X:Y/A/..."), which no class declares: the engine lists them per tile.
bool TileSetAtlasSource::_set(const StringName &p_name, const Variant &p_value) {
	TilePropertyName parsed;
	if (!parse_tile_property(offline::std_string(p_name), parsed)) {
		return TileSetSource::_set(p_name, p_value);
	}
	// Settings of the tile as a whole are reported as handled but not stored.
	if (!parsed.has_alternative) {
		return true;
	}
	if (parsed.rest.empty()) {
		if (p_value.get_type() != Variant::INT) {
			return false;
		}
		// The entry only states that the alternative exists: its value has to be an integer, but
		// the number is not used. Data set earlier by another property is kept.
		tiles.try_emplace({ { parsed.atlas.x, parsed.atlas.y }, parsed.alternative });
		bump_navigation_revision();
		return true;
	}
	if (parsed.rest == NAVIGATION_POLYGON) {
		Ref<NavigationPolygon> polygon;
		if (!offline_detail::ResourceOrNull::read(p_value, polygon)) {
			return false;
		}
		set_navigation_polygon(parsed.atlas, parsed.alternative, polygon);
		return true;
	}
	if (parsed.rest == COLLISION_POINTS) {
		if (p_value.get_type() != Variant::PACKED_VECTOR2_ARRAY) {
			return false;
		}
		set_collision_points(parsed.atlas, parsed.alternative, p_value);
		return true;
	}
	// Other settings of an alternative are accepted without being stored, and _get reports them as
	// not found.
	return true;
}

bool TileSetAtlasSource::_get(const StringName &p_name, Variant &r_value) const {
	TilePropertyName parsed;
	if (!parse_tile_property(offline::std_string(p_name), parsed) || !parsed.has_alternative) {
		return TileSetSource::_get(p_name, r_value);
	}
	// Looks the tile up without creating it, so reading a property never adds a tile.
	const Tile *tile = find_tile(parsed.atlas, parsed.alternative);
	if (!tile) {
		return false;
	}
	if (parsed.rest.empty()) {
		// Stands for "this alternative exists"; _set takes any integer here, so the value written
		// back does the same.
		r_value = int64_t(0);
		return true;
	}
	if (parsed.rest == NAVIGATION_POLYGON) {
		r_value = tile->navigation;
		return true;
	}
	if (parsed.rest == COLLISION_POINTS) {
		r_value = tile->collision_points;
		return true;
	}
	return false;
}

// TileSet

int32_t TileSet::get_next_source_id() const {
	// One above the highest id, so gaps are not filled: with sources 0 and 5 the next id is 6.
	return sources.empty() ? 0 : sources.rbegin()->first + 1;
}

// A negative override asks for the next free id. An id already in use has its source replaced, and
// a null source changes nothing and returns -1.
int32_t TileSet::add_source(const Ref<TileSetSource> &p_source, int32_t p_atlas_source_id_override) {
	if (p_source.is_null()) {
		return -1;
	}
	int32_t id = p_atlas_source_id_override >= 0 ? p_atlas_source_id_override : get_next_source_id();
	sources[id] = p_source;
	bump_navigation_revision();
	return id;
}

void TileSet::remove_source(int32_t p_source_id) {
	sources.erase(p_source_id);
	bump_navigation_revision();
}

bool TileSet::has_source(int32_t p_source_id) const {
	return sources.count(p_source_id) != 0;
}

Ref<TileSetSource> TileSet::get_source(int32_t p_source_id) const {
	auto it = sources.find(p_source_id);
	return it == sources.end() ? Ref<TileSetSource>() : it->second;
}

// As in the engine: a cell narrower than a pixel is refused with its error, the size kept.
void TileSet::set_tile_size(const Vector2i &p_size) {
	// The macro returns from the function on failure. Sizes below 1 never get in through here,
	// which matters because TileMapLayer::local_to_map divides by the tile size.
	ERR_FAIL_COND(p_size.x < 1 || p_size.y < 1);
	tile_size = p_size;
	bump_navigation_revision();
}

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool starts_with(const std::string &p_text, const char *p_prefix) {
	return p_text.rfind(p_prefix, 0) == 0;
}

bool is_layer_setting(const std::string &p_name) {
	return (starts_with(p_name, "physics_layer_") || starts_with(p_name, "navigation_layer_")) &&
		   p_name.find('/') != std::string::npos;
}

// "sources/N": the source id, or -1.
int32_t source_id_of(const std::string &p_name) {
	if (!starts_with(p_name, "sources/")) {
		return -1;
	}
	// The length of "sources/". Digits have to fill the rest of the name: "sources/3" gives 3,
	// while "sources/3/x" and "sources/" give -1.
	size_t pos = 8;
	int32_t id = -1;
	if (!parse_number(p_name, pos, id) || pos != p_name.size()) {
		return -1;
	}
	return id;
}

} // namespace

void TileSet::_bind_methods() {
	using offline_detail::self;
	offline_detail::add_property<&TileSet::get_tile_size, &TileSet::set_tile_size,
			offline_detail::OfType<Variant::VECTOR2I>>("TileSet", PropertyInfo(Variant::VECTOR2I, "tile_size"));
	// The first physics and navigation layers' settings, stored as given; others come as
	// undeclared layer settings.
	offline_detail::add_engine_property(
			"TileSet", PropertyInfo(Variant::INT, "physics_layer_0/collision_layer"),
			[](Object *p_set, const Variant &p_value) {
				// Goes into the same map that _set fills for undeclared layers, so _get finds both
				// kinds by name.
				self<TileSet>(p_set).layer_settings[StringName("physics_layer_0/collision_layer")] = p_value;
				return true;
			},
			[](const Object *p_set) { return self<TileSet>(p_set).layer_setting("physics_layer_0/collision_layer"); });
	offline_detail::add_engine_property(
			"TileSet", PropertyInfo(Variant::INT, "navigation_layer_0/layers"),
			[](Object *p_set, const Variant &p_value) {
				self<TileSet>(p_set).layer_settings[StringName("navigation_layer_0/layers")] = p_value;
				return true;
			},
			[](const Object *p_set) { return self<TileSet>(p_set).layer_setting("navigation_layer_0/layers"); });
}

// A setting that was never stored reads as a nil Variant, not as a default number.
Variant TileSet::layer_setting(const StringName &p_name) const {
	auto it = layer_settings.find(p_name);
	return it == layer_settings.end() ? Variant() : it->second;
}

// Sources ("sources/N") and the other layers' settings, which no class declares.
bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
	const std::string name = offline::std_string(p_name);
	if (int32_t id = source_id_of(name); id >= 0) {
		Object *object = p_value;
		TileSetSource *source = Object::cast_to<TileSetSource>(object);
		// A null object or one of another class is refused, and the source already under this id
		// stays.
		if (p_value.get_type() != Variant::OBJECT || !source) {
			return false;
		}
		// Going through add_source keeps the id from the name and moves the navigation revision.
		add_source(Ref<TileSetSource>(source), id);
		return true;
	}
	if (is_layer_setting(name)) {
		layer_settings[p_name] = p_value;
		return true;
	}
	return Resource::_set(p_name, p_value);
}

bool TileSet::_get(const StringName &p_name, Variant &r_value) const {
	const std::string name = offline::std_string(p_name);
	// An id without a source falls through to the base class, so it reads as an unknown property
	// rather than a null source.
	if (int32_t id = source_id_of(name); id >= 0 && has_source(id)) {
		r_value = get_source(id);
		return true;
	}
	if (auto it = layer_settings.find(p_name); it != layer_settings.end()) {
		r_value = it->second;
		return true;
	}
	return Resource::_get(p_name, r_value);
}

} // namespace godot
