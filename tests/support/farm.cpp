/*
 * Builds small farm scenes in code: text rows become a tile layer, and a worker gets its agent,
 * optional area and held item as children. newWorker uses a layer such as farmLayer returns both
 * to place the worker and as its tilemap. Register the classes before creating a worker, since it
 * is instantiated by class name. The nodes returned have no parent yet, so the caller must add
 * them to a tree or free them.
 */
#include "farm.hpp"

#include "hook.hpp"
#include "library.hpp"

#include <offline/tile_painter.hpp>

#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>

using namespace godot;

namespace quillmoor::testing {

void registerFarmTestClasses() {
	loadedExtension();
	if (!ClassDB::class_exists("DeliveryLog")) {
		ClassDB::register_class<DeliveryLog>();
	}
	registerHook();
}

Ref<TileSet> farmTileSet() {
	return offline::make_tile_set(Vector2i(farmTileSize, farmTileSize),
			{ Vector2i(0, 0), Worker::storageTile, Worker::fieldTile }, { Vector2i(1, 0) });
}

static Vector2i atlasOf(char p_cell) {
	switch (p_cell) {
		case 'S':
			return Worker::storageTile;
		case 'F':
			return Worker::fieldTile;
		case '#':
			return Vector2i(1, 0);
		// Any other character, a space included, becomes ground.
		default:
			return Vector2i(0, 0);
	}
}

// The row index is y and the character index is x, so {"..", ".#"} puts rock at (1, 1). Rows may
// differ in length; cells past the end of a short row stay empty.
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
	// The value is a bit mask: 4 selects the third layer alone.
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
	Worker *worker = instantiate<Worker>("Worker");
	if (p_layer) {
		// map_to_local gives the centre of the cell: with 16-pixel tiles, cell (2, 1) becomes (40,
		// 24).
		worker->set_position(p_layer->map_to_local(p_cell));
	}
	worker->tilemap = p_layer;
	addWorkerChildren(worker, p_parts);
	return worker;
}

} // namespace quillmoor::testing
