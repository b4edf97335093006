#include "farm.hpp"

#include "suites.hpp"

#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/image_texture.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/navigation_server2d.hpp>
#include <godot_cpp/classes/sub_viewport.hpp>
#include <godot_cpp/classes/tile_data.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>

using namespace godot;

namespace quillmoor::native {

void registerFarmClasses() {
	ClassDB::register_class<DeliveryLog>();
	ClassDB::register_class<Hook>();
}

namespace {

const Vector2i groundTile { 0, 0 };
const Vector2i rockTile { 1, 0 };

// The corners of a cell, about its centre, as the tile set's polygons take them.
PackedVector2Array cellSquare() {
	constexpr real_t half = farmTileSize / 2.0f;
	PackedVector2Array points;
	points.push_back(Vector2(-half, -half));
	points.push_back(Vector2(half, -half));
	points.push_back(Vector2(half, half));
	points.push_back(Vector2(-half, half));
	return points;
}

Ref<NavigationPolygon> cellNavigation() {
	Ref<NavigationPolygon> polygon;
	polygon.instantiate();
	polygon->set_vertices(cellSquare());
	PackedInt32Array corners;
	for (int32_t corner = 0; corner < 4; corner++) {
		corners.push_back(corner);
	}
	polygon->add_polygon(corners);
	return polygon;
}

} // namespace

Ref<TileSet> farmTileSet() {
	Ref<TileSet> tiles;
	tiles.instantiate();
	tiles->set_tile_size(Vector2i(farmTileSize, farmTileSize));
	tiles->add_physics_layer();
	tiles->set_physics_layer_collision_layer(0, 1);
	tiles->add_navigation_layer();
	tiles->set_navigation_layer_layers(0, 1);

	// The atlas is 4 by 3 tiles: the storage and field tiles sit at (3, 1) and (3, 2).
	Ref<Image> image = Image::create(4 * farmTileSize, 3 * farmTileSize, false, Image::FORMAT_RGBA8);
	Ref<TileSetAtlasSource> atlas;
	atlas.instantiate();
	atlas->set_texture(ImageTexture::create_from_image(image));
	atlas->set_texture_region_size(Vector2i(farmTileSize, farmTileSize));
	tiles->add_source(atlas, 0);
	for (const Vector2i walkable : { groundTile, Worker::storageTile, Worker::fieldTile }) {
		atlas->create_tile(walkable);
		atlas->get_tile_data(walkable, 0)->set_navigation_polygon(0, cellNavigation());
	}
	atlas->create_tile(rockTile);
	TileData *rock = atlas->get_tile_data(rockTile, 0);
	rock->add_collision_polygon(0);
	rock->set_collision_polygon_points(0, 0, cellSquare());
	return tiles;
}

static Vector2i atlasOf(char p_cell) {
	switch (p_cell) {
		case 'S':
			return Worker::storageTile;
		case 'F':
			return Worker::fieldTile;
		case '#':
			return rockTile;
		default:
			return groundTile;
	}
}

TileMapLayer *farmLayer(const std::vector<std::string> &p_rows) {
	TileMapLayer *layer = memnew(TileMapLayer);
	layer->set_tile_set(farmTileSet());
	for (size_t y = 0; y < p_rows.size(); y++) {
		for (size_t x = 0; x < p_rows[y].size(); x++) {
			layer->set_cell(Vector2i(int32_t(x), int32_t(y)), 0, atlasOf(p_rows[y][x]), 0);
		}
	}
	return layer;
}

Area2D *avoidanceArea(float p_radius) {
	Area2D *area = memnew(Area2D);
	area->set_name("Area2D");
	area->set_collision_layer(4);
	area->set_collision_mask(4);
	Ref<CircleShape2D> circle;
	circle.instantiate();
	circle->set_radius(p_radius);
	CollisionShape2D *shape = memnew(CollisionShape2D);
	shape->set_shape(circle);
	area->add_child(shape);
	return area;
}

void addWorkerChildren(Node *p_worker, WorkerParts p_parts) {
	NavigationAgent2D *agent = memnew(NavigationAgent2D);
	agent->set_name(p_parts.agentName);
	agent->set_path_desired_distance(4.0);
	agent->set_target_desired_distance(4.0);
	p_worker->add_child(agent);
	if (p_parts.area) {
		p_worker->add_child(avoidanceArea(12));
	}
	Node *held = p_parts.heldItemIsNode2D ? memnew(Node2D) : memnew(Node);
	held->set_name("HeldItem");
	if (Node2D *item = Object::cast_to<Node2D>(held)) {
		item->set_visible(true);
	}
	p_worker->add_child(held);
}

Worker *newWorker(TileMapLayer *p_layer, Vector2i p_cell, WorkerParts p_parts) {
	Worker *worker = memnew(Worker);
	if (p_layer) {
		worker->set_position(p_layer->map_to_local(p_cell));
	}
	worker->tilemap = p_layer;
	addWorkerChildren(worker, p_parts);
	return worker;
}

// Whether the map holds a polygon under the centre of every cell whose tile has one.
static bool navigationHoldsEveryCell(TileMapLayer *p_layer) {
	NavigationServer2D *navigation = NavigationServer2D::get_singleton();
	const RID map = p_layer->get_navigation_map();
	// Godot 4.3 reports an error for a query made before the map's first synchronization.
	if (navigation->map_get_iteration_id(map) == 0) {
		return false;
	}
	const TypedArray<Vector2i> cells = p_layer->get_used_cells();
	for (int64_t i = 0; i < cells.size(); i++) {
		const Vector2i cell = cells[i];
		const TileData *tile = p_layer->get_cell_tile_data(cell);
		if (tile == nullptr || tile->get_navigation_polygon(0).is_null()) {
			continue;
		}
		const Vector2 centre = p_layer->to_global(p_layer->map_to_local(cell));
		if (navigation->map_get_closest_point(map, centre) != centre) {
			return false;
		}
	}
	return true;
}

// The layer makes its regions in a deferred update, after it enters the tree. Godot 4.3 puts them
// on the map at the next physics tick, and the map answers one frame later. Godot 4.6.1 and
// 4.8-dev build the map and its regions on worker threads: the map's first iteration comes two
// frames later and holds no polygon yet, and the one that holds them all some frames after that
// (13 to 46 in our runs, as the threads go). So the wait is for the answer itself.
Task addFarm(Case &t, std::vector<std::string> p_rows, Farm &r_farm) {
	r_farm.world = t.add(memnew(SubViewport));
	r_farm.layer = r_farm.add(farmLayer(p_rows));
	r_farm.ready = false;
	constexpr int patience = 3000;
	for (int frame = 0; frame < patience && !r_farm.ready; frame++) {
		co_await t.frames(1);
		r_farm.ready = navigationHoldsEveryCell(r_farm.layer);
	}
	t.check(r_farm.ready,
			"the farm's navigation map holds every walkable cell within " + std::to_string(patience) + " frames");
}

} // namespace quillmoor::native
