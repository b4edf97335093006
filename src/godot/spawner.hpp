// Creates workers from a worker scene on a timer and wires them to the scoreboard.
#pragma once

#include "../members.hpp"
#include "../sequence.hpp"
#include "playground.hpp"

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <atomic>
#include <cstdint>

namespace quillmoor {

class Worker;

class Spawner : public godot::Node2D {
	GDCLASS(Spawner, godot::Node2D)

	// Read only by toto, on the main thread.
	NodeRef<Playground> playground;
	NodeRef<godot::TileMapLayer> tilemap;
	godot::Ref<godot::PackedScene> workerScene;
	// Shared with the spawning sequence and set through the engine at any time.
	std::atomic<double> speed { 0.15 };
	std::atomic<int64_t> total { 20 };
	std::atomic<int64_t> spawned { 0 };

	// The engine-side accessors; a setter receives only values its property's checks let through.
	godot::Variant getPlayground() const;
	void setPlayground(const godot::Variant &p_value);
	godot::Variant getTilemap() const;
	void setTilemap(const godot::Variant &p_value);
	godot::Variant getWorkerScene() const;
	void setWorkerScene(const godot::Variant &p_value);
	godot::Variant getSpeed() const;
	void setSpeed(const godot::Variant &p_value);
	godot::Variant getTotal() const;
	void setTotal(const godot::Variant &p_value);

	void startJob();
	static Sequence spawn(NodeRef<Spawner> p_spawner);
	// One cycle's timer, or none outside the tree.
	godot::Ref<godot::SceneTreeTimer> startTimer() const;
	// An instance of workerScene whose root is a Worker, or null; any other root is freed.
	Worker *instantiateWorker() const;

protected:
	static void _bind_methods();

public:
	// Spawn cycles run so far by every sequence of this spawner.
	int64_t getSpawned() const { return spawned.load(); }

	// Creates one worker beside the spawner.
	void toto();

	void _ready() override;
};

} // namespace quillmoor
