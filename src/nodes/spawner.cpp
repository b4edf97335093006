#include "spawner.hpp"

#include "../editor_guard.hpp"
#include "../members.hpp"
#include "worker.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

using namespace godot;

namespace quillmoor {

void Spawner::_bind_methods() {
	QUILLMOOR_REQUIRE_CLASS(Spawner);
	static constexpr PropertyAccess<Spawner> properties[] = {
		property<&Spawner::getPlayground, &Spawner::setPlayground>("playground"),
		property<&Spawner::getTilemap, &Spawner::setTilemap>("tilemap"),
		property<&Spawner::getWorkerScene, &Spawner::setWorkerScene>("workerScene"),
		property<&Spawner::getSpeed, &Spawner::setSpeed>("speed"),
		property<&Spawner::getTotal, &Spawner::setTotal>("total"),
	};
	for (const PropertyAccess<Spawner> &property : properties) {
		bindProperty(property);
	}
	static constexpr PlainMethod<Spawner> totoMethod { "toto", &Spawner::toto };
	bindPlainMethod(totoMethod);
}

String Spawner::_to_string() const {
	return engineNodeText(*this);
}

// Whoever hears a printed line (a logger, say) may free the spawner.
void Spawner::_ready() {
	if (!overridesEnabled()) {
		return;
	}
	const Lifetime::Ticket self = lifetime.ticket();
	UtilityFunctions::print("Spawner ready");
	if (self.alive()) {
		startJob();
	}
}

// The job runs on the main thread up to its first wait and is resumed there by the timer, so
// the timer cannot run out before the sequence listens for it.
void Spawner::startJob() {
	const NodeRef<Spawner> self(this, lifetime.ticket());
	UtilityFunctions::print("in task");
	if (self.exists()) {
		spawn(self);
	}
}

// Ends after the cycle that brings `spawned` up to `total`. It ends early, quietly, once the
// spawner is freed (by whoever heard its line, say) or has left the tree during a wait; and with
// an error when a cycle finds it outside the tree, with no timer to wait on, as a script's
// await on a missing tree ends its function: no cycle runs without its wait.
Sequence Spawner::spawn(NodeRef<Spawner> p_spawner) {
	static const StringName timeoutSignal("timeout");
	Spawner *spawner = nullptr;
	do {
		UtilityFunctions::print("Spawn");
		spawner = p_spawner.getAlive();
		if (spawner == nullptr) {
			co_return;
		}
		// The wait alone holds the timer, and lets it go as it suspends: the timer holds the frame.
		NextEmission timeout(spawner->startTimer(), timeoutSignal);
		if (!timeout.hasEmitter()) {
			const String text =
					engineNodeText(*spawner) +
					" is outside the scene tree, with no timer to wait on for its next worker: its spawning ends.";
			ERR_PRINT(text.utf8().get_data());
			co_return;
		}
		if (!co_await timeout) {
			co_return; // the engine refused the connection and has said why
		}
		spawner = p_spawner.getAlive();
		if (spawner == nullptr || !spawner->is_inside_tree()) {
			co_return;
		}
		// Through a method pointer rather than by name: a call by name locks the spawner, and a
		// handler of the worker's entry that frees it would be refused.
		callable_mp(spawner, &Spawner::toto).call_deferred();
	} while (spawner->spawned.fetch_add(1) + 1 < spawner->total.load());
}

// Asked before get_tree(), which reports an error of its own outside the tree.
Ref<SceneTreeTimer> Spawner::startTimer() const {
	if (!is_inside_tree()) {
		return Ref<SceneTreeTimer>();
	}
	return get_tree()->create_timer(speed.load(), true, false, false);
}

// The scene is held for the length of its instantiate(): a script's _init in it may free this
// spawner, and with it the spawner's reference, which may be the scene's last.
Worker *Spawner::instantiateWorker() const {
	const Ref<PackedScene> scene = workerScene;
	if (scene.is_null()) {
		return nullptr;
	}
	Node *root = scene->instantiate(PackedScene::GEN_EDIT_STATE_DISABLED);
	Worker *worker = Object::cast_to<Worker>(root);
	if (root != nullptr && worker == nullptr) {
		memdelete(root); // nothing else would ever own it
	}
	return worker;
}

String Spawner::refusalText() const {
	return engineNodeText(*this) + ": toto refused: " + String::num_int64(totoDepthLimit) +
		   " calls of toto are already running one inside another, the limit. Does a handler of each new worker "
		   "call toto again?";
}

// A handler of the worker's entry may call toto again, and so on without end (a connection of
// the parent's child_entered_tree to toto is enough); the depth is refused before the native
// stack runs out. A call freed under its own feet leaves the count alone: it went with the spawner.
void Spawner::toto() {
	ERR_FAIL_COND_MSG(totoDepth >= totoDepthLimit, refusalText().utf8().get_data());
	const Lifetime::Ticket self = lifetime.ticket();
	totoDepth++;
	addWorker(self);
	if (self.alive()) {
		totoDepth--;
	}
}

// The worker gets its place and tile map before it enters the tree, so its own _ready finds
// both; the scoreboard is connected only after that. A worker that no parent took is freed:
// nothing else would ever own it.
void Spawner::addWorker(Lifetime::Ticket p_self) {
	// The scene's scripts run their _init here.
	Worker *worker = instantiateWorker();
	if (worker == nullptr) {
		return;
	}
	if (!p_self.alive()) {
		memdelete(worker);
		return;
	}
	worker->set_position(get_position());
	if (!p_self.alive()) {
		memdelete(worker);
		return;
	}
	worker->tilemap = tilemap.get();
	Node *parent = get_parent();
	if (parent == nullptr) {
		memdelete(worker);
		return;
	}
	// Entering the tree runs the worker's _ready and whatever its signals reach, which may free
	// the worker or this spawner (with the parent they share, say).
	const NodeRef<Worker> added(worker);
	parent->add_child(worker, false, Node::INTERNAL_MODE_DISABLED);
	if (!p_self.alive() || !added.exists()) {
		return;
	}
	// A parent busy with its own children refuses it, with an error of its own; a worker that
	// entered was readied, wherever user code has moved it since.
	if (worker->get_parent() == nullptr && !worker->is_node_ready()) {
		memdelete(worker);
		return;
	}
	if (Playground *scoreboard = playground.get()) {
		worker->connect(Worker::wheatCollectedSignal(), Callable(scoreboard, "onWheatCollected"), 0);
	}
}

} // namespace quillmoor
