// The spawning sequence: its lines, its timing on the scene tree's timers, the workers it asks
// for, and how it ends, also when its spawner or its tree goes away under it.
#include "support/farm.hpp"
#include "support/fixtures.hpp"
#include "support/hook.hpp"

#include <nodes/playground.hpp>
#include <nodes/spawner.hpp>

#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace godot;
using namespace quillmoor::testing;
using quillmoor::Spawner;
using quillmoor::Worker;

namespace {

// A worker that notes, in its own _ready, what its creator had given it by then.
class ProbeWorker : public Worker {
	GDCLASS(ProbeWorker, Worker)

public:
	// Shared by all instances, because the spawner creates them and the test never holds one while
	// its _ready runs. It keeps its contents between tests, so a test clears it before building
	// its scene.
	static inline std::vector<std::string> readyNotes;

	void _ready() override {
		std::string note = tilemap.get() ? "tilemap" : "no tilemap";
		note += get_position() == Vector2(40, 24) ? ", placed" : ", not placed";
		// The parent is the playground by now, since toto adds workers beside the spawner. The
		// note is taken before the base _ready, so it shows only what the creator did.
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

// Each instance of the scene comes from p_factory, so a test can choose the root's class, hook its
// signals, or return null for a scene that yields no node.
Ref<PackedScene> sceneOf(std::function<Node *()> p_factory) {
	Ref<PackedScene> scene;
	scene.instantiate();
	offline::set_scene_factory(scene.ptr(), std::move(p_factory));
	return scene;
}

Ref<PackedScene> workerScene(const char *p_class = "Worker") {
	// Only the pointer is captured, so p_class must outlive the scene; string literals do.
	return sceneOf([p_class] {
		Node *root = instantiate<Node>(p_class);
		addWorkerChildren(root);
		return root;
	});
}

class SpawnerLoop : public SceneTest {
protected:
	static void SetUpTestSuite() {
		registerFarmTestClasses();
		// Registration outlives the suite, and registering a class twice is an error, as would
		// happen when the tests are repeated in one process.
		if (!ClassDB::class_exists("ProbeWorker")) {
			ClassDB::register_class<ProbeWorker>();
		}
	}

	void TearDown() override {
		// The time scale belongs to the engine singleton and would speed up later tests. Resetting
		// it here also covers a test that stops early at a failed ASSERT.
		Engine::get_singleton()->set_time_scale(1.0);
		SceneTest::TearDown();
	}

	// The demo's layout: a Playground root with its labels, the tile map and the spawner.
	void buildScene(Ref<PackedScene> p_workers, double p_speed, int64_t p_total, bool p_enter = true) {
		// The sequence starts as soon as the spawner enters the tree, so everything is set before
		// addToRoot. With p_enter false the caller can still change properties, or put the
		// playground into another tree.
		playground = instantiate<Node2D>("Playground");
		CanvasLayer *canvas = memnew(CanvasLayer);
		canvas->set_name("CanvasLayer");
		playground->add_child(canvas);
		for (const char *name : { "Test", "Total" }) {
			Label *label = memnew(Label);
			label->set_name(name);
			label->set_text("0");
			canvas->add_child(label);
		}
		layer = farmLayer(farmRows);
		playground->add_child(layer);
		spawner = instantiate<Spawner>("Spawner");
		spawner->set_position(Vector2(40, 24));
		spawner->set("playground", playground);
		spawner->set("tilemap", layer);
		// Without a scene the property is left untouched, so the spawner runs with its own
		// default.
		if (p_workers.is_valid()) {
			spawner->set("workerScene", p_workers);
		}
		spawner->set("speed", p_speed);
		spawner->set("total", p_total);
		playground->add_child(spawner);
		if (p_enter) {
			addToRoot(playground);
		}
	}

	// Workers are found among the playground's direct children, in child order. As new children
	// are appended, that is also their order of arrival.
	std::vector<Worker *> workers() const {
		std::vector<Worker *> found;
		for (int32_t i = 0; i < playground->get_child_count(); i++) {
			if (Worker *worker = Object::cast_to<Worker>(playground->get_child(i))) {
				found.push_back(worker);
			}
		}
		return found;
	}

	int64_t spawnLines() const { return std::count(output.out.begin(), output.out.end(), "Spawn"); }
	std::string totalLabel() const {
		return text(Object::cast_to<Label>(playground->get_node_or_null(NodePath("CanvasLayer/Total")))->get_text());
	}

	// The frames, counted from 1, after which the worker count went up.
	std::vector<int> arrivalFrames(int p_frames) {
		std::vector<int> frames;
		// Workers already present are not reported, so the result holds only arrivals during these
		// frames.
		size_t seen = workers().size();
		for (int frame = 1; frame <= p_frames; frame++) {
			runFrames(1);
			// A frame that brings two workers is listed twice, which keeps the size of the result
			// equal to the number of arrivals.
			for (size_t now = workers().size(); seen < now; seen++) {
				frames.push_back(frame);
			}
		}
		return frames;
	}

	// buildScene points these at new nodes, and nothing clears them when the nodes are freed. A
	// test that builds several scenes deletes the old playground first, and one that frees a node
	// must not use its pointer again.
	Node2D *playground = nullptr;
	TileMapLayer *layer = nullptr;
	Spawner *spawner = nullptr;
};

TEST_F(SpawnerLoop, WithTheDefaultsTwentyWorkersComeOneWaitApart) {
	buildScene(workerScene(), 0.15, 20);
	// All three lines are out before any frame has run: the sequence runs up to its first wait
	// inside _ready.
	EXPECT_EQ(output.out, (std::vector<std::string> { "Spawner ready", "in task", "Spawn" }));
	EXPECT_TRUE(workers().empty());

	// The last worker is due in frame 11 + 10 * 19 = 201, so 240 frames leave 39 in which a
	// surplus one would show.
	const std::vector<int> frames = arrivalFrames(20 * 12);
	ASSERT_EQ(frames.size(), 20u);
	// Nine frames of 1/60 s leave 2e-17 s of a 0.15 s wait, so each timer runs out in the tenth
	// frame's timer step, after that frame's flushes; its toto runs at the first flush of the
	// next frame. A timer advanced in physics ticks would bring each worker a frame earlier.
	for (size_t i = 0; i < frames.size(); i++) {
		EXPECT_EQ(frames[i], 11 + 10 * int(i)) << i;
	}
	EXPECT_EQ(spawnLines(), 20);
	EXPECT_EQ(spawner->getSpawned(), 20);
	EXPECT_EQ(offline::timer_count(tree), 0u) << "the sequence has ended";
	for (Worker *worker : workers()) {
		EXPECT_EQ(worker->tilemap.get(), layer);
	}
}

TEST_F(SpawnerLoop, EveryDeliveryRaisesTheCount) {
	buildScene(workerScene(), 0.15, 3);
	DeliveryLog *log = addToRoot(memnew(DeliveryLog));
	size_t connected = 0;
	for (int frame = 0; frame < 60 * 40; frame++) {
		runFrames(1);
		const std::vector<Worker *> now = workers();
		// Each worker is connected once, after the frame it arrives in. The index carries over
		// between frames because new workers come last in the list.
		for (; connected < now.size(); connected++) {
			now[connected]->connect(Worker::wheatCollectedSignal(), callable_mp(log, &DeliveryLog::record));
		}
	}
	// Without a delivery the label would still read 0 and the comparison below would prove
	// nothing.
	ASSERT_GT(log->deliveries, 0);
	EXPECT_EQ(totalLabel(), std::to_string(log->deliveries));
}

TEST_F(SpawnerLoop, WithoutATileMapTheCountStaysAtItsSceneText) {
	// Built outside the tree so that the map is gone before the sequence starts.
	buildScene(workerScene(), 0.15, 3, false);
	spawner->set("tilemap", Variant());
	addToRoot(playground);
	runFrames(60 * 5);
	ASSERT_EQ(workers().size(), 3u);
	EXPECT_EQ(totalLabel(), "0") << "workers with nowhere to go deliver nothing";
}

TEST_F(SpawnerLoop, TotalCountsCyclesAndTheFirstCycleAlwaysRuns) {
	struct Case {
		int64_t total;
		int64_t cycles;
	};
	// A total of 0 or -4 still gives one cycle, since the total is compared only after a cycle has
	// been counted. At 0.05 s, about three frames a wait, three cycles fit easily into the 60
	// frames.
	for (const Case c : { Case { 0, 1 }, Case { -4, 1 }, Case { 1, 1 }, Case { 3, 3 } }) {
		SCOPED_TRACE(c.total);
		output.clear();
		buildScene(workerScene(), 0.05, c.total);
		runFrames(60);
		EXPECT_EQ(spawnLines(), c.cycles);
		EXPECT_EQ(int64_t(workers().size()), c.cycles);
		EXPECT_EQ(spawner->getSpawned(), c.cycles);
		memdelete(playground);
	}
}

TEST_F(SpawnerLoop, TotalLoweredDuringAWaitEndsAfterThatCycle) {
	buildScene(workerScene(), 0.1, 10);
	runFrames(9); // one worker in, the second cycle waiting
	ASSERT_EQ(workers().size(), 1u);
	// One cycle is already counted, so the new total is met at once, but the cycle in its wait
	// still adds its worker and ends at 2.
	spawner->set("total", int64_t(1));
	runFrames(60);
	EXPECT_EQ(workers().size(), 2u);
	EXPECT_EQ(spawner->getSpawned(), 2);
	EXPECT_EQ(spawnLines(), 2);
}

TEST_F(SpawnerLoop, SpeedIsReadAfreshForEachWait) {
	buildScene(workerScene(), 0.5, 3);
	runFrames(6);
	spawner->set("speed", 0.1); // the wait under way keeps its half second
	const std::vector<int> frames = arrivalFrames(60);
	ASSERT_EQ(frames.size(), 3u);
	// The six frames already run are added back: half a second is 30 frames, and the worker comes
	// in the one after, 31. The later waits of 0.1 s take 6 frames each. The tolerance of one
	// frame allows for rounding in the timer's countdown.
	EXPECT_NEAR(frames[0] + 6, 31, 1);
	EXPECT_NEAR(frames[1] - frames[0], 6, 1);
	EXPECT_NEAR(frames[2] - frames[1], 6, 1);
}

TEST_F(SpawnerLoop, SpeedZeroOrBelowMeansTimersThatRunOutAtOnce) {
	for (double speed : { 0.0, -1.0 }) {
		SCOPED_TRACE(speed);
		buildScene(workerScene(), speed, 3);
		const std::vector<int> frames = arrivalFrames(10);
		// The first timer runs out in frame 1 and its worker comes at the first flush of frame 2.
		// The next timer, made in frame 1, is not advanced until frame 2, so the workers come one
		// per frame, not all together.
		EXPECT_EQ(frames, (std::vector<int> { 2, 3, 4 }));
		memdelete(playground);
	}
}

TEST_F(SpawnerLoop, WaitsRunOnWhilePausedAndFollowTheTimeScale) {
	tree->set_pause(true);
	buildScene(workerScene(), 0.15, 2);
	EXPECT_EQ(arrivalFrames(30).size(), 2u) << "timers keep running while the tree is paused";
	memdelete(playground);
	// Unpaused before the second scene is built, so that the second half measures the time scale
	// alone.
	tree->set_pause(false);

	Engine::get_singleton()->set_time_scale(2.0);
	buildScene(workerScene(), 0.15, 1);
	const std::vector<int> frames = arrivalFrames(30);
	ASSERT_EQ(frames.size(), 1u);
	// At double speed 0.15 s pass in 4.5 frames, so the timer runs out in the fifth and the worker
	// comes in the sixth.
	EXPECT_GE(frames[0], 5);
	EXPECT_LE(frames[0], 6);
}

TEST_F(SpawnerLoop, CyclesCountWhenNoWorkerCanBeMade) {
	struct Case {
		const char *name;
		Ref<PackedScene> scene;
	};
	const Case cases[] = {
		{ "no worker scene", Ref<PackedScene>() },
		{ "root not a Worker", sceneOf([] { return instantiate<Node>("Node2D"); }) },
		{ "empty scene", sceneOf([]() -> Node * { return nullptr; }) },
	};
	// Counted after the cases are made, so the scenes they hold are in both counts and only
	// objects left behind by the cycles can make a difference.
	const int64_t before = offline::live_objects();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		output.clear();
		buildScene(c.scene, 0.05, 3);
		runFrames(30);
		EXPECT_EQ(spawnLines(), 3);
		EXPECT_EQ(spawner->getSpawned(), 3);
		EXPECT_EQ(playground->get_child_count(), 3) << "canvas, tile map and spawner only";
		memdelete(playground);
	}
	EXPECT_EQ(offline::live_objects(), before) << "instances that were not added are freed";
}

TEST_F(SpawnerLoop, WorkersOfAParentlessSpawnerNeverEnterTheScene) {
	const int64_t before = offline::live_objects();
	{
		Spawner *alone = instantiate<Spawner>("Spawner");
		alone->set("workerScene", workerScene());
		alone->call("toto");
		// With no parent to add the worker to, toto must not fall back on the spawner itself.
		EXPECT_EQ(alone->get_child_count(), 0);
		memdelete(alone);
	}
	EXPECT_EQ(offline::live_objects(), before);
}

TEST_F(SpawnerLoop, ASpawnerOutsideTheTreeEndsItsSequenceWithAnError) {
	buildScene(workerScene(), 10.0, 3, false);
	expectEngineErrors = true;
	// Called by hand, as the engine calls _ready only on nodes inside a tree.
	spawner->_ready();
	EXPECT_EQ(spawnLines(), 1) << "the first cycle has no tree to wait in, and ends the sequence";
	// The line is printed before the wait and the cycle counted after it, so a cycle that cannot
	// wait leaves one line and a count of 0.
	EXPECT_EQ(spawner->getSpawned(), 0);
	ASSERT_EQ(output.engine_errors.size(), 1u);
	EXPECT_NE(output.engine_errors[0].find("is outside the scene tree"), std::string::npos);
	// A frame gives any deferred toto its chance to run, so an empty list means none was asked
	// for.
	runFrames(1);
	EXPECT_TRUE(workers().empty());
	memdelete(playground);
}

TEST_F(SpawnerLoop, EachWorkerIsPlacedAndGivenItsMapBeforeItsReady) {
	ProbeWorker::readyNotes.clear();
	buildScene(workerScene("ProbeWorker"), 0.05, 2);
	runFrames(20);
	EXPECT_EQ(ProbeWorker::readyNotes,
			(std::vector<std::string> { "tilemap, placed, not connected", "tilemap, placed, not connected" }));
	// The connection missing from the notes is there afterwards: it is made once the worker has
	// been added, so a signal sent from its _ready would not reach the playground.
	for (Worker *worker : workers()) {
		EXPECT_TRUE(worker->is_connected(Worker::wheatCollectedSignal(), Callable(playground, "onWheatCollected")));
	}
}

TEST_F(SpawnerLoop, TotoThroughTheEngineAddsOneWorkerAndCountsNoCycle) {
	// A wait of 100 s keeps the sequence from adding a worker of its own, so the one found below
	// is from the direct call.
	buildScene(workerScene(), 100.0, 5);
	EXPECT_EQ(spawner->call("toto", 1, "ignored").get_type(), Variant::NIL);
	EXPECT_EQ(workers().size(), 1u);
	EXPECT_EQ(spawner->getSpawned(), 0);
}

// The worker's _ready and the signals of its entering the tree run user code in the middle of
// toto; whatever that code frees, toto touches neither the spawner nor the worker once gone.
TEST_F(SpawnerLoop, TotoSurvivesAReadyHandlerThatFreesNodes) {
	struct Case {
		const char *name;
		bool calledThroughTheEngine;
		bool spawnerSurvives;
	};
	const Case cases[] = {
		{ "frees the parent of both", true, false },
		{ "frees the worker's parent, the spawner and its scoreboard elsewhere", true, true },
		{ "frees the spawner, called from C++", false, false },
	};
	// A worker freed while it emits "ready" is reported by the engine, as Godot reports it.
	expectEngineErrors = true;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Hook *hook = addToRoot(memnew(Hook));
		Ref<PackedScene> scene = sceneOf([hook] {
			Node *root = instantiate<Node>("Worker");
			addWorkerChildren(root);
			root->connect("ready", callable_mp(hook, &Hook::fire));
			return root;
		});
		buildScene(scene, 100.0, 1);
		// The pointers may dangle once the handler has run. An instance id can still be looked up,
		// and gives null for a freed object.
		const uint64_t spawnerId = spawner->get_instance_id();
		const uint64_t playgroundId = playground->get_instance_id();
		if (c.calledThroughTheEngine && c.spawnerSurvives) {
			// A scoreboard that stays, so only the worker is missing when toto would connect it.
			spawner->set("playground", addToRoot(instantiate<Node2D>("Playground")));
			hook->action = [this] {
				// Taken out first, so that deleting the playground frees the worker's parent but
				// not the spawner.
				playground->remove_child(spawner);
				memdelete(playground);
			};
		} else if (c.calledThroughTheEngine) {
			hook->action = [this] { memdelete(playground); };
		} else {
			hook->action = [this] { memdelete(spawner); };
		}
		if (c.calledThroughTheEngine) {
			spawner->call("toto");
		} else {
			spawner->toto();
		}
		EXPECT_EQ(hook->calls, 1);
		EXPECT_EQ(ObjectDB::get_instance(spawnerId) != nullptr, c.spawnerSurvives);
		// Lets deferred calls and queued work run, which would touch the freed nodes if any still
		// referred to them.
		runFrames(10);
		// This spawner has left the playground, so no parent frees it.
		if (c.spawnerSurvives) {
			memdelete(spawner);
		}
		if (ObjectDB::get_instance(playgroundId) != nullptr) {
			EXPECT_EQ(workers().size(), 1u) << "the worker stays, unconnected";
			memdelete(playground);
		}
	}
	// Errors are allowed in this test, but only of this one kind.
	for (const std::string &error : output.engine_errors) {
		EXPECT_NE(error.find("was freed or unreferenced while a signal is being emitted"), std::string::npos) << error;
	}
}

// A call by name would lock the spawner for the length of toto: the cycle's worker entering the
// tree sets off user code, which may free the spawner as it may free any node.
TEST_F(SpawnerLoop, AHandlerOfTheCyclesWorkerMayFreeTheSpawner) {
	Hook *hook = addToRoot(memnew(Hook));
	// Freed by name, as a script would do it: the engine refuses that on an object locked by a
	// running call, which would leave the spawner alive and an error in the output. A memdelete
	// would pass by that check.
	hook->action = [this] { spawner->call("free"); };
	Ref<PackedScene> scene = sceneOf([hook] {
		Node *root = instantiate<Node>("Worker");
		addWorkerChildren(root);
		// This signal comes while add_child is still running, earlier than ready, so toto has yet
		// to make its connection.
		root->connect("tree_entered", callable_mp(hook, &Hook::fire));
		return root;
	});
	buildScene(scene, 0.1, 10);
	const uint64_t spawnerId = spawner->get_instance_id();
	runFrames(30);
	EXPECT_EQ(hook->calls, 1);
	EXPECT_EQ(ObjectDB::get_instance(spawnerId), nullptr);
	EXPECT_EQ(workers().size(), 1u) << "the worker stays, unconnected";
	EXPECT_TRUE(output.engine_errors.empty());
}

TEST_F(SpawnerLoop, ASpawnerFreedMidRunEndsItsSequence) {
	buildScene(workerScene(), 0.1, 10);
	runFrames(9);
	ASSERT_EQ(workers().size(), 1u);
	memdelete(spawner);
	// Sixty frames would hold several more cycles of 0.1 s if the sequence went on.
	runFrames(60);
	EXPECT_EQ(workers().size(), 1u);
	EXPECT_EQ(spawnLines(), 2) << "the wait under way was the last";
}

TEST_F(SpawnerLoop, ASpawnerTakenOutOfTheTreeEndsItsSequence) {
	buildScene(workerScene(), 0.1, 10);
	runFrames(9);
	ASSERT_EQ(workers().size(), 1u);
	playground->remove_child(spawner);
	runFrames(60);
	EXPECT_EQ(workers().size(), 1u);
	// Outside the playground the spawner is no longer freed with the scene.
	memdelete(spawner);
}

TEST_F(SpawnerLoop, ATreeFreedWhileASequenceWaitsReleasesIt) {
	const int64_t before = offline::live_objects();
	// A second tree can be deleted in the middle of a wait while the fixture's own tree stays
	// usable.
	SceneTree *other = offline::create_tree();
	buildScene(workerScene(), 0.1, 10, false);
	other->get_root()->add_child(playground);
	offline::run_frames(other, 15);
	memdelete(other); // the waiting timer goes with the tree, and the sequence with it
	// Runs the remaining tree, so that anything still queued for the deleted one would come to
	// light here.
	runFrames(60);
	EXPECT_EQ(offline::live_objects(), before);
}

} // namespace
