// The spawning sequence: its lines, its timing on the scene tree's timers, the workers it asks
// for, and how it ends, also when its spawner goes away under it.
//
// The lane runs the engine with --fixed-fps 60. A case resumes in the `process_frame` signal, at
// the start of a frame's process step; a farm added there enters the tree, and its spawner makes
// its first timer, before that same step's timers are advanced. So the frame in which the farm is
// added already counts 1/60 s of the first wait. A timer that runs out emits `timeout` in the
// timer step at the end of the process step; the `toto` it asks for runs in the engine's flush
// of deferred calls that closes that same frame, and the case sees its worker at the start of
// the next one.
//
// A handler of the worker's `ready` or `tree_entered` that frees the spawner, or the parent the
// worker is being added to, is not played here: Godot itself crashes when any child of a node is
// freed while that node adds a child (`Parent node is busy adding/removing children`, then a
// use after free), with no extension loaded.
#include "farm.hpp"
#include "suites.hpp"

#include <nodes/playground.hpp>
#include <nodes/spawner.hpp>
#include <nodes/worker.hpp>

#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/performance.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/signal.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace godot;

namespace quillmoor::native {

namespace {

const Vector2 spawnerPosition(40, 24);

// A worker that notes, in its own _ready, what its creator had given it by then.
class ProbeWorker : public Worker {
	GDCLASS(ProbeWorker, Worker)

public:
	// Plain C++ strings: the library's statics outlive the engine.
	static inline std::vector<std::string> readyNotes;

	void _ready() override {
		std::string note = tilemap.get() ? "tilemap" : "no tilemap";
		note += get_position() == spawnerPosition ? ", placed" : ", not placed";
		const bool connected = is_connected(wheatCollectedSignal(), Callable(get_parent(), "onWheatCollected"));
		note += connected ? ", connected" : ", not connected";
		readyNotes.push_back(note);
		Worker::_ready();
	}

protected:
	static void _bind_methods() {}
};

const std::vector<std::string> farmRows = {
	"S..........F",
	"............",
	"S.........FF",
};

void ownSubtree(Node *p_root, Node *p_node) {
	for (int32_t i = 0; i < p_node->get_child_count(); i++) {
		Node *child = p_node->get_child(i);
		child->set_owner(p_root);
		ownSubtree(p_root, child);
	}
}

// The tree under p_root packed as a scene, as the editor saves one; the tree itself is freed.
Ref<PackedScene> packedScene(Case &t, Node *p_root) {
	ownSubtree(p_root, p_root);
	Ref<PackedScene> scene;
	scene.instantiate();
	t.checkEqual(int64_t(scene->pack(p_root)), int64_t(OK), "the scene packs");
	memdelete(p_root);
	return scene;
}

template <typename T = Worker> Ref<PackedScene> workerScene(Case &t) {
	T *root = memnew(T);
	root->set_name("Worker");
	addWorkerChildren(root);
	return packedScene(t, root);
}

// The demo's layout: a Playground root with its labels, the tile map and the spawner, not yet in
// the tree. The spawner's settings are set through the engine, as a scene load sets them.
struct Farm {
	Playground *playground = nullptr;
	TileMapLayer *layer = nullptr;
	Spawner *spawner = nullptr;

	std::vector<Worker *> workers() const {
		std::vector<Worker *> found;
		for (int32_t i = 0; i < playground->get_child_count(); i++) {
			if (Worker *worker = Object::cast_to<Worker>(playground->get_child(i))) {
				found.push_back(worker);
			}
		}
		return found;
	}
	int64_t workerCount() const { return int64_t(workers().size()); }
	String totalLabel() const {
		const Label *label = Object::cast_to<Label>(playground->get_node_or_null(NodePath("CanvasLayer/Total")));
		return label ? label->get_text() : String("(no label)");
	}
};

Farm newFarm(const Ref<PackedScene> &p_workers, double p_speed, int64_t p_total) {
	Farm farm;
	farm.playground = memnew(Playground);
	CanvasLayer *canvas = memnew(CanvasLayer);
	canvas->set_name("CanvasLayer");
	farm.playground->add_child(canvas);
	for (const char *name : { "Test", "Total" }) {
		Label *label = memnew(Label);
		label->set_name(name);
		label->set_text("0");
		canvas->add_child(label);
	}
	farm.layer = farmLayer(farmRows);
	farm.playground->add_child(farm.layer);
	farm.spawner = memnew(Spawner);
	farm.spawner->set_position(spawnerPosition);
	farm.spawner->set("playground", farm.playground);
	farm.spawner->set("tilemap", farm.layer);
	if (p_workers.is_valid()) {
		farm.spawner->set("workerScene", p_workers);
	}
	farm.spawner->set("speed", p_speed);
	farm.spawner->set("total", p_total);
	farm.playground->add_child(farm.spawner);
	return farm;
}

void expectSpawns(int64_t p_cycles) {
	for (int64_t i = 0; i < p_cycles; i++) {
		Case::expectStdout("Spawn");
	}
}

// What a spawner prints from its _ready through its last cycle.
void expectSequence(int64_t p_cycles) {
	Case::expectStdout("Spawner ready");
	Case::expectStdout("in task");
	expectSpawns(p_cycles);
}

// A line of the case's own, to show which of the spawner's lines came before it.
void mark(const char *p_line) {
	Case::expectStdout(p_line);
	UtilityFunctions::print(p_line);
}

Farm enterFarm(Case &t, const Ref<PackedScene> &p_workers, double p_speed, int64_t p_total, int64_t p_cycles) {
	Farm farm = newFarm(p_workers, p_speed, p_total);
	expectSequence(p_cycles);
	t.add(farm.playground);
	return farm;
}

Array frameList(std::initializer_list<int64_t> p_frames) {
	Array frames;
	for (int64_t frame : p_frames) {
		frames.push_back(frame);
	}
	return frames;
}

// For each worker that came within p_frames frames, the frame at whose start it was there, counted
// from 1 for the next frame the case resumes in.
Task arrivalFrames(Case &t, const Farm &p_farm, int p_frames, Array &r_frames) {
	int64_t seen = p_farm.workerCount();
	for (int64_t frame = 1; frame <= p_frames; frame++) {
		co_await t.frames(1);
		for (const int64_t now = p_farm.workerCount(); seen < now; seen++) {
			r_frames.push_back(frame);
		}
	}
}

double objectCount() {
	return Performance::get_singleton()->get_monitor(Performance::OBJECT_COUNT);
}

// Godot 4.6.1 and 4.8-dev free some objects of their own only frames after the farm that made
// them is gone (4.3 at once), so what a case counts across frames is nodes: those in the tree and
// the roots of those outside it, such as an instance nobody added.
double nodeCount() {
	Performance *monitors = Performance::get_singleton();
	return monitors->get_monitor(Performance::OBJECT_NODE_COUNT) +
		   monitors->get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT);
}

// Records, for each child that enters p_parent, the process frame it came in and whether it came
// in a physics tick.
struct EntryLog {
	std::vector<uint64_t> frames;
	std::vector<bool> inPhysics;
};

// The log is shared with the hook, which lives on the stage a moment longer than the case.
std::shared_ptr<EntryLog> logEntries(Case &t, Node *p_parent) {
	auto log = std::make_shared<EntryLog>();
	Hook *hook = t.add(memnew(Hook));
	hook->action = [log] {
		log->frames.push_back(Engine::get_singleton()->get_process_frames());
		log->inPhysics.push_back(Engine::get_singleton()->is_in_physics_frame());
	};
	p_parent->connect("child_entered_tree", callable_mp(hook, &Hook::fire).unbind(1));
	return log;
}

Task withTheDefaultsTwentyWorkersComeOneWaitApart(Case &t) {
	Farm farm = newFarm(workerScene(t), 0.15, 20);
	const std::shared_ptr<EntryLog> entries = logEntries(t, farm.playground);
	expectSequence(1);
	const uint64_t entered = Engine::get_singleton()->get_process_frames();
	t.add(farm.playground);
	// The first cycle's lines come while the spawner enters the tree; the others, with its timers.
	mark("the farm has entered the tree");
	expectSpawns(19);
	t.checkEqual(farm.workerCount(), int64_t(0), "workers at once");
	*entries = {}; // the farm's own children

	Array frames;
	co_await arrivalFrames(t, farm, 20 * 12, frames);
	// 0.15 s is nine frames of 1/60 s, but nine subtractions of 1/60 leave 2e-17 s of it, so each
	// timer runs out in the timer step of its tenth frame. The first one counts the frame the
	// farm entered in, and each next one is made in the step its predecessor ran out in, too late
	// to be advanced there. So timer i runs out in frame 9 + 10 i after the farm's, its worker
	// enters at the end of that frame, outside the physics tick, and is there when the next
	// frame starts.
	Array expected;
	for (int64_t i = 0; i < 20; i++) {
		expected.push_back(10 + 10 * i);
	}
	t.checkEqual(frames, expected, "the frames the workers were there at");
	if (t.checkEqual(int64_t(entries->frames.size()), int64_t(20), "workers that entered")) {
		for (size_t i = 0; i < entries->frames.size(); i++) {
			const std::string which = "worker " + std::to_string(i);
			t.checkEqual(
					int64_t(entries->frames[i] - entered), int64_t(9 + 10 * i), which + ": the frame it entered in");
			t.check(!entries->inPhysics[i], which + " entered outside the physics tick");
		}
	}
	t.checkEqual(farm.spawner->getSpawned(), int64_t(20), "spawned");
	for (Worker *worker : farm.workers()) {
		t.check(worker->tilemap.get() == farm.layer, "each worker has the tile map");
	}
	// Ended: no further cycle starts (its "Spawn" would be a line nobody announced).
	co_await t.frames(30);
	t.checkEqual(farm.workerCount(), int64_t(20), "workers, thirty frames later");
	t.checkEqual(farm.spawner->getSpawned(), int64_t(20), "spawned, thirty frames later");
}

Task everyDeliveryRaisesTheCount(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 0.15, 3, 3);
	DeliveryLog *log = t.add(memnew(DeliveryLog));
	size_t connected = 0;
	for (int frame = 0; frame < 60 * 40; frame++) {
		co_await t.frames(1);
		const std::vector<Worker *> now = farm.workers();
		for (; connected < now.size(); connected++) {
			now[connected]->connect(Worker::wheatCollectedSignal(), callable_mp(log, &DeliveryLog::record));
		}
	}
	t.check(log->deliveries > 0, "the workers delivered");
	t.checkEqual(farm.totalLabel(), String::num_int64(log->deliveries), "the count label");
}

Task withoutATileMapTheCountStaysAtItsSceneText(Case &t) {
	Farm farm = newFarm(workerScene(t), 0.15, 3);
	farm.spawner->set("tilemap", Variant());
	expectSequence(3);
	t.add(farm.playground);
	co_await t.frames(60 * 5);
	t.checkEqual(farm.workerCount(), int64_t(3), "workers");
	t.checkEqual(farm.totalLabel(), String("0"), "the count label: workers with nowhere to go deliver nothing");
}

Task totalCountsCyclesAndTheFirstCycleAlwaysRuns(Case &t) {
	struct Row {
		int64_t total;
		int64_t cycles;
	};
	const Ref<PackedScene> scene = workerScene(t);
	for (const Row row : { Row { 0, 1 }, Row { -4, 1 }, Row { 1, 1 }, Row { 3, 3 } }) {
		const std::string what = "total " + std::to_string(row.total) + ": ";
		Farm farm = enterFarm(t, scene, 0.05, row.total, row.cycles);
		co_await t.frames(60);
		t.checkEqual(farm.workerCount(), row.cycles, what + "workers");
		t.checkEqual(farm.spawner->getSpawned(), row.cycles, what + "spawned");
		memdelete(farm.playground);
	}
}

Task totalLoweredDuringAWaitEndsAfterThatCycle(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 0.1, 10, 2);
	co_await t.frames(9);
	if (!t.checkEqual(farm.workerCount(), int64_t(1), "one worker in, the second cycle waiting")) {
		co_return;
	}
	farm.spawner->set("total", int64_t(1));
	co_await t.frames(60);
	t.checkEqual(farm.workerCount(), int64_t(2), "workers");
	t.checkEqual(farm.spawner->getSpawned(), int64_t(2), "spawned");
}

Task speedIsReadAfreshForEachWait(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 0.5, 3, 3);
	co_await t.frames(6);
	farm.spawner->set("speed", 0.1); // the wait under way keeps its half second
	Array frames;
	co_await arrivalFrames(t, farm, 60, frames);
	// Thirty subtractions of 1/60 leave 1e-16 s of half a second, and six leave 2e-17 s of 0.1 s:
	// the first timer runs out in the 31st frame from the one the farm entered in (six of them
	// gone), each next one in its 7th.
	t.checkEqual(frames, frameList({ 25, 32, 39 }), "the frames the workers were there at");
}

Task speedZeroOrBelowMeansTimersThatRunOutAtOnce(Case &t) {
	const Ref<PackedScene> scene = workerScene(t);
	for (double speed : { 0.0, -1.0 }) {
		Farm farm = enterFarm(t, scene, speed, 3, 3);
		Array frames;
		co_await arrivalFrames(t, farm, 10, frames);
		// The first timer runs out in the step of the frame the farm entered in, each next one in
		// the following frame's.
		t.checkEqual(frames, frameList({ 1, 2, 3 }), "speed " + std::to_string(speed) + ": the frames");
		memdelete(farm.playground);
	}
}

Task waitsRunOnWhilePausedAndFollowTheTimeScale(Case &t) {
	const Ref<PackedScene> scene = workerScene(t);
	t.tree()->set_pause(true);
	Farm paused = enterFarm(t, scene, 0.15, 2, 2);
	Array frames;
	co_await arrivalFrames(t, paused, 30, frames);
	t.checkEqual(frames, frameList({ 10, 20 }), "paused: timers keep running while the tree is paused");
	memdelete(paused.playground);
	t.tree()->set_pause(false);

	// The engine reads the time scale as a frame begins: the farm comes a frame after it is set,
	// so that every step of its wait is scaled.
	Engine::get_singleton()->set_time_scale(2.0);
	co_await t.frames(1);
	Farm fast = enterFarm(t, scene, 0.15, 1, 1);
	frames.clear();
	co_await arrivalFrames(t, fast, 30, frames);
	// Steps of 1/30 s: 0.15 s runs out in the fifth.
	t.checkEqual(frames, frameList({ 5 }), "time scale 2: the frames");
	Engine::get_singleton()->set_time_scale(1.0);
}

Task cyclesCountWhenNoWorkerCanBeMade(Case &t) {
	struct Row {
		const char *name;
		Ref<PackedScene> scene;
		const char *engineError; // reported by the engine on each instantiation
	};
	Node2D *notAWorker = memnew(Node2D);
	notAWorker->set_name("NotAWorker");
	Ref<PackedScene> empty;
	empty.instantiate();
	const Row rows[] = {
		{ "no worker scene", Ref<PackedScene>(), nullptr },
		{ "root not a Worker", packedScene(t, notAWorker), nullptr },
		{ "empty scene", empty, "node count is 0" },
	};
	const double before = nodeCount();
	for (const Row &row : rows) {
		const std::string what = std::string(row.name) + ": ";
		Farm farm = enterFarm(t, row.scene, 0.05, 3, 3);
		if (row.engineError) {
			for (int cycle = 0; cycle < 3; cycle++) {
				Case::expectError(row.engineError);
			}
		}
		co_await t.frames(30);
		t.checkEqual(farm.spawner->getSpawned(), int64_t(3), what + "spawned");
		t.checkEqual(farm.playground->get_child_count(), int64_t(3), what + "canvas, tile map and spawner only");
		memdelete(farm.playground);
	}
	t.checkEqual(nodeCount(), before, "nodes: instances that were not added are freed");
}

Task workersOfAParentlessSpawnerNeverEnterTheScene(Case &t) {
	const double before = objectCount();
	{
		Spawner *alone = memnew(Spawner);
		alone->set("workerScene", workerScene(t));
		alone->call("toto");
		t.checkEqual(alone->get_child_count(), int64_t(0), "the spawner's children");
		memdelete(alone);
	}
	t.checkEqual(objectCount(), before, "objects: the worker made is freed");
	co_return;
}

// A cycle that begins outside the tree has no timer to wait on: the sequence ends there, with one
// error, as a failed await ends a script's function, and no cycle runs without its wait.
Task aSpawnerOutsideTheTreeEndsItsSequenceWithOneError(Case &t) {
	Farm farm = newFarm(workerScene(t), 10.0, 3);
	expectSequence(1);
	Case::expectError("is outside the scene tree, with no timer to wait on for its next worker: its spawning ends.");
	farm.spawner->_ready();
	mark("the spawner's _ready has returned");
	t.checkEqual(farm.spawner->getSpawned(), int64_t(0), "spawned: the cycle that could not wait is no cycle");
	co_await t.frames(2);
	t.checkEqual(farm.workerCount(), int64_t(0), "workers requested");
	memdelete(farm.playground);
}

Task eachWorkerIsPlacedAndGivenItsMapBeforeItsReady(Case &t) {
	ProbeWorker::readyNotes.clear();
	Farm farm = enterFarm(t, workerScene<ProbeWorker>(t), 0.05, 2, 2);
	co_await t.frames(20);
	Array notes;
	for (const std::string &note : ProbeWorker::readyNotes) {
		notes.push_back(String(note.c_str()));
	}
	Array expected;
	expected.push_back("tilemap, placed, not connected");
	expected.push_back("tilemap, placed, not connected");
	t.checkEqual(notes, expected, "what each worker had in its _ready");
	for (Worker *worker : farm.workers()) {
		t.check(worker->is_connected(Worker::wheatCollectedSignal(), Callable(farm.playground, "onWheatCollected")),
				"each worker is connected to the scoreboard after its _ready");
	}
}

Task totoThroughTheEngineAddsOneWorkerAndCountsNoCycle(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 100.0, 5, 1);
	t.checkEqual(farm.spawner->call("toto", 1, "ignored"), Variant(), "toto's result");
	t.checkEqual(farm.workerCount(), int64_t(1), "workers at once");
	t.checkEqual(farm.spawner->getSpawned(), int64_t(0), "spawned");
	co_return;
}

Task aSpawnerFreedMidRunEndsItsSequence(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 0.1, 10, 2);
	co_await t.frames(9);
	if (!t.checkEqual(farm.workerCount(), int64_t(1), "one worker in, the second cycle waiting")) {
		co_return;
	}
	memdelete(farm.spawner);
	co_await t.frames(60);
	// The wait under way was the last: a third "Spawn" would be a line nobody announced.
	t.checkEqual(farm.workerCount(), int64_t(1), "workers");
}

Task aSpawnerTakenOutOfTheTreeEndsItsSequence(Case &t) {
	Farm farm = enterFarm(t, workerScene(t), 0.1, 10, 2);
	co_await t.frames(9);
	if (!t.checkEqual(farm.workerCount(), int64_t(1), "one worker in, the second cycle waiting")) {
		co_return;
	}
	farm.playground->remove_child(farm.spawner);
	co_await t.frames(60);
	t.checkEqual(farm.workerCount(), int64_t(1), "workers");
	t.checkEqual(farm.spawner->get_child_count(), int64_t(0), "the spawner's children");
	memdelete(farm.spawner);
}

// Godot has one scene tree, which goes only as the run ends, after it has freed the nodes. So
// this shows a wait released the way the engine allows: with the spawner freed while its
// sequence waits, the engine drops the wait's connection, whose callable holds the suspended
// sequence, and everything the farm made goes.
// The wait belongs to the sequence, not to the spawner: the spawner lists no incoming connection
// for it, as a script lists none for its await. A spawner freed while it waits lets the sequence
// go when the timer runs out, with nothing printed and nothing left behind (the engine's leak check
// at exit sees every object; a second tree, whose freeing would release the wait at once, the
// engine does not have).
Task aWaitingSequenceIsReleasedWithItsSpawner(Case &t) {
	const double before = nodeCount();
	Farm farm = enterFarm(t, workerScene(t), 0.5, 10, 1);
	co_await t.frames(3);
	t.checkEqual(int64_t(farm.spawner->get_incoming_connections().size()), int64_t(0),
			"the spawner's incoming connections while it waits");
	memdelete(farm.spawner);
	memdelete(farm.playground);
	co_await t.frames(40); // the timer runs out: no Spawn follows, and the sequence is let go
	t.checkEqual(nodeCount(), before, "nodes");
}

const CaseEntry cases[] = {
	{ "with the defaults twenty workers come one wait apart", &withTheDefaultsTwentyWorkersComeOneWaitApart },
	{ "every delivery raises the count", &everyDeliveryRaisesTheCount },
	{ "without a tile map the count stays at its scene text", &withoutATileMapTheCountStaysAtItsSceneText },
	{ "total counts cycles and the first cycle always runs", &totalCountsCyclesAndTheFirstCycleAlwaysRuns },
	{ "total lowered during a wait ends after that cycle", &totalLoweredDuringAWaitEndsAfterThatCycle },
	{ "speed is read afresh for each wait", &speedIsReadAfreshForEachWait },
	{ "speed zero or below means timers that run out at once", &speedZeroOrBelowMeansTimersThatRunOutAtOnce },
	{ "waits run on while paused and follow the time scale", &waitsRunOnWhilePausedAndFollowTheTimeScale },
	{ "cycles count when no worker can be made", &cyclesCountWhenNoWorkerCanBeMade },
	{ "workers of a parentless spawner never enter the scene", &workersOfAParentlessSpawnerNeverEnterTheScene },
	{ "a spawner outside the tree ends its sequence with one error",
			&aSpawnerOutsideTheTreeEndsItsSequenceWithOneError },
	{ "each worker is placed and given its map before its ready", &eachWorkerIsPlacedAndGivenItsMapBeforeItsReady },
	{ "toto through the engine adds one worker and counts no cycle",
			&totoThroughTheEngineAddsOneWorkerAndCountsNoCycle },
	{ "a spawner freed mid-run ends its sequence", &aSpawnerFreedMidRunEndsItsSequence },
	{ "a spawner taken out of the tree ends its sequence", &aSpawnerTakenOutOfTheTreeEndsItsSequence },
	{ "a waiting sequence is released with its spawner", &aWaitingSequenceIsReleasedWithItsSpawner },
};

} // namespace

void registerSpawnerLoopClasses() {
	ClassDB::register_class<ProbeWorker>();
}

std::span<const CaseEntry> spawnerLoopCases() {
	return cases;
}

} // namespace quillmoor::native
