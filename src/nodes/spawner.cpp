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

Worker *Spawner::instantiateWorker() const {
	if (workerScene.is_null()) {
		return nullptr;
	}
	Node *root = workerScene->instantiate(PackedScene::GEN_EDIT_STATE_DISABLED);
	Worker *worker = Object::cast_to<Worker>(root);
	if (root != nullptr && worker == nullptr) {
		memdelete(root); // nothing else would ever own it
	}
	return worker;
}

// The worker gets its place and tile map before it enters the tree, so its own _ready finds
// both; the scoreboard is connected only after that.
void Spawner::toto() {
	Worker *worker = instantiateWorker();
	if (worker == nullptr) {
		return;
	}
	worker->set_position(get_position());
	worker->tilemap = tilemap.get();
	Node *parent = get_parent();
	if (parent == nullptr) {
		memdelete(worker); // it would never enter the scene, and nothing else would own it
		return;
	}
	// Entering the tree runs the worker's _ready and whatever its signals reach, which may free
	// the worker or this spawner (with the parent they share, say).
	const NodeRef<Spawner> self(this);
	const NodeRef<Worker> added(worker);
	parent->add_child(worker, false, Node::INTERNAL_MODE_DISABLED);
	if (!self.exists() || !added.exists()) {
		return;
	}
	if (Playground *scoreboard = playground.get()) {
		worker->connect(Worker::wheatCollectedSignal(), Callable(scoreboard, "onWheatCollected"), 0);
	}
}

} // namespace quillmoor
