// Creates workers from a worker scene on a timer and wires them to the scoreboard.
#pragma once

#include "../instance_binding.hpp"
#include "../lifetime.hpp"
#include "../node_ref.hpp"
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
	// Calls of toto under way on this spawner, each inside the one before; main thread only.
	int64_t totoDepth = 0;
	Lifetime lifetime;

	// The properties' accessors; a setter receives only values its property's checks let through.
	Playground *getPlayground() const { return playground.get(); }
	void setPlayground(Playground *p_playground) { playground = p_playground; }
	godot::TileMapLayer *getTilemap() const { return tilemap.get(); }
	void setTilemap(godot::TileMapLayer *p_tilemap) { tilemap = p_tilemap; }
	godot::Ref<godot::PackedScene> getWorkerScene() const { return workerScene; }
	// The new scene is referenced before the old one is let go, so storing the same scene again
	// never frees it on the way.
	void setWorkerScene(const godot::Ref<godot::PackedScene> &p_scene) { workerScene = p_scene; }
	double getSpeed() const { return speed.load(); }
	void setSpeed(double p_seconds) { speed.store(p_seconds); }
	int64_t getTotal() const { return total.load(); }
	void setTotal(int64_t p_cycles) { total.store(p_cycles); }

	void startJob();
	static Sequence spawn(NodeRef<Spawner> p_spawner);
	// One cycle's timer, or none outside the tree.
	godot::Ref<godot::SceneTreeTimer> startTimer() const;
	// An instance of workerScene whose root is a Worker, or null; any other root is freed.
	Worker *instantiateWorker() const;
	// toto's work. p_self is the spawner's own lifetime: the engine calls in it run user code,
	// which may free the spawner, and after each it goes on only while p_self lives.
	void addWorker(Lifetime::Ticket p_self);
	// The error of a toto refused for its depth.
	godot::String refusalText() const;

protected:
	static void _bind_methods();
	godot::String _to_string() const; // as the engine prints its own nodes

public:
	Spawner() { keepInstanceBinding(this); }

	// Spawn cycles run so far by every sequence of this spawner.
	int64_t getSpawned() const { return spawned.load(); }

	// How many calls of toto may run one inside another (a handler of each new worker's entry
	// that calls toto again, say); a call beyond them is refused with an error, before the native
	// stack runs out. One nesting takes 1.6 to 2.1 KB of it on Godot 4.3 to 4.8, Linux and
	// Windows, and 4 to 5.2 KB with two script functions between: 64 take at most a third of
	// the smallest stack a call may come on, 1 MB (Windows' main thread and threads).
	static constexpr int64_t totoDepthLimit = 64;

	// Creates one worker beside the spawner.
	void toto();

	void _ready() override;
};

} // namespace quillmoor
