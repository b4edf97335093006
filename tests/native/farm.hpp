// A small farm for the cases: a tile map painted from text rows, with navigation polygons on the
// walkable tiles, and workers built as the demo's worker.tscn builds them.
#pragma once

#include "case.hpp"

#include <nodes/worker.hpp>

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quillmoor::native {

constexpr int farmTileSize = 16;

// Counts the deliveries of the workers connected to it.
class DeliveryLog : public godot::Node {
	GDCLASS(DeliveryLog, godot::Node)

public:
	int deliveries = 0;
	void record() { deliveries++; }

protected:
	static void _bind_methods() {}
};

// Runs a case's action each time a signal connected to fire() arrives.
class Hook : public godot::Node {
	GDCLASS(Hook, godot::Node)

public:
	std::function<void()> action;
	int calls = 0;
	void fire() {
		calls++;
		if (action) {
			action();
		}
	}

protected:
	static void _bind_methods() {}
};

// '.' ground, 'S' storage (Worker::storageTile), 'F' wheat field (Worker::fieldTile): walkable,
// each with a navigation polygon covering its cell. '#' rock (1, 0): a physics polygon, no
// navigation.
godot::Ref<godot::TileSet> farmTileSet();
godot::TileMapLayer *farmLayer(const std::vector<std::string> &p_rows);

struct WorkerParts {
	bool area = true;
	bool heldItemIsNode2D = true;
	const char *agentName = "NavigationAgent2D";
};

// An "Area2D" with one circle shape, on the layer and mask that workers' areas use.
godot::Area2D *avoidanceArea(float p_radius);
// Adds the children a worker scene gives a worker; the held item starts visible.
void addWorkerChildren(godot::Node *p_worker, WorkerParts p_parts = {});
// A new worker with its children, on p_cell of p_layer, not in the tree.
Worker *newWorker(godot::TileMapLayer *p_layer, godot::Vector2i p_cell, WorkerParts p_parts = {});

// A farm in a world of the case's own, its navigation ready.
struct Farm {
	godot::Node *world = nullptr; // what walks on the farm goes in here
	godot::TileMapLayer *layer = nullptr;
	bool ready = false;

	template <typename T> T *add(T *p_node) {
		world->add_child(p_node);
		return p_node;
	}
};

// Adds the farm of p_rows to the case's stage and waits until its navigation map answers for
// every walkable cell; a failed check, and `ready` false, when it never does.
//
// The world is a SubViewport, whose World2D has a navigation map and a physics space of its own.
// On the root's map, Godot 4.5 and later would still answer with the last case's farm for a few
// frames, then with no polygon at all while they build the new one, and a worker would take a
// path that is not there for an unreachable target.
Task addFarm(Case &t, std::vector<std::string> p_rows, Farm &r_farm);

} // namespace quillmoor::native
