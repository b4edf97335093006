// Workers on a small farm: the trip cycle, destinations, deliveries, steering, neighbour
// bookkeeping, and what a worker does with missing or mistyped children.
#include "support/farm.hpp"
#include "support/fixtures.hpp"
#include "support/hook.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <offline/navigation.hpp>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace godot;
using quillmoor::Worker;
using State = quillmoor::Worker::State;
using namespace quillmoor::testing;

namespace {

// Gives null when the child is absent or is no NavigationAgent2D. The name can be passed in so
// that a test can still reach an agent the worker does not find under its usual name.
NavigationAgent2D *agentOf(Worker *p_worker, const char *p_name = "NavigationAgent2D") {
	return Object::cast_to<NavigationAgent2D>(p_worker->get_node_or_null(NodePath(p_name)));
}

Area2D *areaOf(Node *p_node) {
	return Object::cast_to<Area2D>(p_node->get_node_or_null(NodePath("Area2D")));
}

// Needs a HeldItem child that is a Node2D, since the result of the cast is used unchecked. Workers
// built with a plain Node in that place must not be passed in.
bool heldItemVisible(Worker *p_worker) {
	return Object::cast_to<Node2D>(p_worker->get_node_or_null(NodePath("HeldItem")))->is_visible();
}

// A unit that only the test reports to the worker: a Node2D with an area that has no shape.
Node2D *newUnit(Vector2 p_position) {
	// The unit is not put in the tree and belongs to the caller, who has to delete it. Its area is
	// a child and goes with it.
	Node2D *unit = memnew(Node2D);
	unit->set_position(p_position);
	Area2D *area = memnew(Area2D);
	// areaOf finds the area by this name, and report relies on that.
	area->set_name("Area2D");
	unit->add_child(area);
	return unit;
}

// Emits the signal on the worker's own area by hand, which runs the connected handler without any
// physics overlap. Tests can therefore read the neighbour list straight after the call, with no
// tick between.
void report(Worker *p_worker, const char *p_signal, Node *p_unit) {
	areaOf(p_worker)->emit_signal(p_signal, areaOf(p_unit));
}

// Copies the list with its order and duplicates intact, because the tests compare both.
std::vector<Node2D *> nearby(Worker *p_worker) {
	std::vector<Node2D *> units;
	for (const auto &entry : p_worker->getNearbyUnits()) {
		units.push_back(entry.get());
	}
	return units;
}

class Workers : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() { registerFarmTestClasses(); }

	TileMapLayer *addFarm(const std::vector<std::string> &p_rows) { return addToRoot(farmLayer(p_rows)); }

	// Steps one physics tick at a time until p_done; false if p_limit ticks were not enough.
	bool tickUntil(const std::function<bool()> &p_done, int p_limit = 3000) {
		// The condition is asked before each tick, so one that already holds costs no tick, and
		// once more after the loop, so the last tick counts too. With the limit of 3000 that is up
		// to 3001 questions.
		for (int tick = 0; tick < p_limit; tick++) {
			if (p_done()) {
				return true;
			}
			runFrames(1);
		}
		return p_done();
	}

	// The cell whose centre lies within 3 pixels on each axis of the agent's target.
	static std::optional<Vector2i> destinationCell(Worker *p_worker, TileMapLayer *p_layer) {
		// Maps the target back to the cell it falls in and measures from that cell's centre. An
		// offset of exactly 3 pixels still passes, while 3.5 on one axis gives no cell, so callers
		// can tell a proper destination from a stray target.
		const Vector2 target = agentOf(p_worker)->get_target_position();
		const Vector2i cell = p_layer->local_to_map(p_layer->to_local(target));
		const Vector2 centre = p_layer->to_global(p_layer->map_to_local(cell));
		if (std::abs(target.x - centre.x) > 3.0f || std::abs(target.y - centre.y) > 3.0f) {
			return std::nullopt;
		}
		return cell;
	}
};

// Two storage cells on the left and three field cells on the right give the draw a real choice on
// both legs, and the free middle row is where the tests place their workers.
const std::vector<std::string> openFarm = {
	"S..........F",
	"............",
	"S.........FF",
};

TEST_F(Workers, ShuttlesBetweenStorageAndItsOwnFieldCell) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	DeliveryLog *log = addToRoot(memnew(DeliveryLog));
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(log, &DeliveryLog::record));

	// The destination is read before any tick has run, so it must have been set as the worker
	// entered the tree.
	std::optional<Vector2i> first = destinationCell(worker, layer);
	ASSERT_TRUE(first.has_value());
	EXPECT_EQ(layer->get_cell_atlas_coords(*first), Worker::storageTile) << "the first trip goes to storage";

	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
	EXPECT_EQ(log->deliveries, 0) << "an empty-handed arrival delivers nothing";
	EXPECT_FALSE(heldItemVisible(worker));
	EXPECT_FALSE(worker->getHasWheat());
	ASSERT_TRUE(worker->getFarmTarget().has_value());
	// The field cell chosen on the first field trip is kept for comparison: each later trip has to
	// return to it, although the farm has two others.
	const Vector2i field = *worker->getFarmTarget();
	EXPECT_EQ(layer->get_cell_atlas_coords(field), Worker::fieldTile);
	EXPECT_EQ(destinationCell(worker, layer), field);

	// One round is two arrivals. The one at the field turns the state to storage with the wheat
	// held and shown; the one at storage delivers once, hides the item and turns the state back to
	// target.
	for (int trip = 1; trip <= 3; trip++) {
		ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::storage; }));
		EXPECT_TRUE(worker->getHasWheat());
		EXPECT_TRUE(heldItemVisible(worker));
		// Just the tile is compared here, since the storage cell is drawn anew and may differ from
		// trip to trip, unlike the field cell.
		EXPECT_EQ(layer->get_cell_atlas_coords(*destinationCell(worker, layer)), Worker::storageTile);

		ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
		EXPECT_EQ(log->deliveries, trip);
		EXPECT_FALSE(worker->getHasWheat());
		EXPECT_FALSE(heldItemVisible(worker));
		EXPECT_EQ(destinationCell(worker, layer), field) << "trip " << trip << " goes back to the same field cell";
	}
}

TEST_F(Workers, WalksAtFortyAndStandsStillInTheTickItArrives) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	int arrivals = 0;
	for (int tick = 0; tick < 1500; tick++) {
		const State before = worker->getState();
		const Vector2 position = worker->get_position();
		const Vector2 velocity = worker->get_velocity();
		runFrames(1);
		// A changed state marks the tick of an arrival. The worker must not move in it, and the
		// velocity of the previous tick has to stay as it was instead of being set to zero.
		if (worker->getState() != before) {
			arrivals++;
			EXPECT_EQ(worker->get_position(), position) << "tick " << tick;
			EXPECT_EQ(worker->get_velocity(), velocity) << "tick " << tick;
		} else {
			const real_t speed = worker->get_velocity().length();
			EXPECT_TRUE(std::abs(speed - 40.0f) < 1e-3f || speed == 0.0f) << "tick " << tick << ": " << speed;
			EXPECT_NE(worker->get_position(), position) << "tick " << tick;
		}
	}
	// Without this the loop could pass with the arrival branch hardly or not at all used.
	EXPECT_GE(arrivals, 3);
}

TEST_F(Workers, KeepsItsFieldCellUntilNoFieldIsLeft) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
	const Vector2i field = *worker->getFarmTarget();
	// The cell is erased while the worker is on its way there, with other field cells left on the
	// map. One full round later the destination must still be this cell, which shows that the
	// remembered cell is not checked against the map.
	layer->erase_cell(field);

	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::storage; }));
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
	EXPECT_EQ(destinationCell(worker, layer), field) << "the erased cell stays the worker's field";

	// The two -1 arguments leave source and alternative open, so cells are matched by atlas
	// coordinates alone. The result is a separate array, so erasing cells while going through it
	// does not disturb the loop.
	const TypedArray<Vector2i> fields = layer->get_used_cells_by_id(-1, Worker::fieldTile, -1);
	for (int64_t i = 0; i < fields.size(); i++) {
		layer->erase_cell(fields[i]);
	}
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::storage; }));
	// Taken on the storage leg, so that the arrival at storage, which finds no field cell to draw
	// from, can be shown to leave the agent's target as it is. The remembered field cell survives
	// that too.
	const Vector2 storageDestination = agentOf(worker)->get_target_position();
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
	EXPECT_EQ(agentOf(worker)->get_target_position(), storageDestination) << "no field cell: no new destination";
	EXPECT_EQ(worker->getFarmTarget(), field);
}

// A destination draws the cell first, on every trip, even when the field cell is already
// chosen, then the x and the y offset; walking draws nothing.
TEST_F(Workers, EveryDestinationDrawsACellAndTwoOffsets) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	int arrivals = 0;
	for (int tick = 0; tick < 1500; tick++) {
		const State before = worker->getState();
		const uint64_t draws = offline::random_draws();
		runFrames(1);
		const bool arrived = worker->getState() != before;
		arrivals += arrived ? 1 : 0;
		// An arrival picks the next destination in the same tick: one draw for the cell and two
		// for the offsets make 3. A worker that skipped the cell draw once its field was known
		// would show 2 on later field trips.
		EXPECT_EQ(offline::random_draws() - draws, arrived ? 3u : 0u) << "tick " << tick;
	}
	EXPECT_GE(arrivals, 3) << "at least one field trip with the field cell already chosen";

	const TypedArray<Vector2i> fields = layer->get_used_cells_by_id(-1, Worker::fieldTile, -1);
	for (int64_t i = 0; i < fields.size(); i++) {
		layer->erase_cell(fields[i]);
	}
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::storage; }));
	// Sampled once the worker is bound for storage, when the draws for that destination are
	// already behind it. The next arrival is the one that finds no field and must leave the
	// counter alone.
	const uint64_t draws = offline::random_draws();
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
	EXPECT_EQ(offline::random_draws(), draws) << "no field cell: nothing to pick, nothing drawn";
}

TEST_F(Workers, TheCellIsDrawnFirstThenTheXOffsetThenTheY) {
	TileMapLayer *layer = addFarm(openFarm);
	const TypedArray<Vector2i> storage = layer->get_used_cells_by_id(-1, Worker::storageTile, -1);
	for (int64_t seed : { 1, 2, 3, 20261222 }) {
		offline::seed_random(uint64_t(seed));
		// The test makes the three draws itself, then seeds again and lets the worker make them.
		// Both see the same sequence, so the targets match only if the worker draws in this order
		// and from the same list of cells.
		const Vector2i cell = storage.pick_random();
		const real_t x = real_t(UtilityFunctions::randf_range(-3.0, 3.0));
		const real_t y = real_t(UtilityFunctions::randf_range(-3.0, 3.0));

		offline::seed_random(uint64_t(seed));
		Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
		// The match is exact, which is why x and y are cut to real_t before they are added.
		EXPECT_EQ(agentOf(worker)->get_target_position(), layer->to_global(layer->map_to_local(cell)) + Vector2(x, y))
				<< "seed " << seed;
		memdelete(worker);
	}
}

TEST_F(Workers, AskReachabilityOnlyOfPathsNotFinished) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *idle = newWorker(layer, Vector2i(5, 1));
	idle->tilemap = nullptr; // its agent never gets a target, so it is always finished
	addToRoot(idle);
	// Both workers start in the same cell. Without an area the walker has no overlaps reported to
	// it, so the idle worker does not push it off its path.
	Worker *walker = addToRoot(newWorker(layer, Vector2i(5, 1), { .area = false }));
	int walking = 0;
	for (int tick = 0; tick < 600; tick++) {
		const State before = walker->getState();
		runFrames(1);
		// A tick that leaves the state alone is a walking tick and one that changes it is an
		// arrival. The final equality fails both if an arrival tick asks and if a walking tick
		// asks twice.
		walking += walker->getState() == before ? 1 : 0;
	}
	EXPECT_EQ(offline::reachability_queries(agentOf(idle)), 0);
	EXPECT_EQ(offline::reachability_queries(agentOf(walker)), walking)
			<< "one question a walking tick; none when the path was finished";
}

TEST_F(Workers, EveryDestinationLiesWithinThreePixelsOfACellCentre) {
	TileMapLayer *layer = addFarm(openFarm);
	std::vector<Worker *> workers;
	for (int i = 0; i < 8; i++) {
		// The workers stand in columns 1 to 8 of the middle row, and without areas they do not
		// push one another.
		workers.push_back(addToRoot(newWorker(layer, Vector2i(1 + i, 1), { .area = false })));
	}
	int checked = 0;
	for (int tick = 0; tick < 1200; tick++) {
		for (Worker *worker : workers) {
			const Vector2 target = agentOf(worker)->get_target_position();
			// The check comes before the tick, so the destinations chosen on entering the tree are
			// covered as well. A full run makes 8 times 1200, or 9600, checks.
			ASSERT_TRUE(destinationCell(worker, layer).has_value()) << target.x << ", " << target.y;
			checked++;
		}
		runFrames(1);
	}
	EXPECT_GT(checked, 0);
}

TEST_F(Workers, LosesItsWheatAtAnUnreachableStorage) {
	// The three # cells shut the storage cell in from the right, from below and across the corner,
	// so no path leads to it.
	TileMapLayer *layer = addFarm({
			"S#.......F",
			"##........",
	});
	Worker *worker = addToRoot(newWorker(layer, Vector2i(4, 1)));
	DeliveryLog *log = addToRoot(memnew(DeliveryLog));
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(log, &DeliveryLog::record));

	runFrames(1);
	EXPECT_EQ(worker->getState(), State::target) << "an unreachable storage counts as an arrival";
	ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::storage; }));
	ASSERT_TRUE(worker->getHasWheat());
	// A single tick is enough: the storage leg ends at once because its target cannot be reached,
	// and the wheat is dropped without the signal.
	runFrames(1);
	EXPECT_EQ(worker->getState(), State::target);
	EXPECT_FALSE(worker->getHasWheat());
	EXPECT_FALSE(heldItemVisible(worker));
	EXPECT_EQ(log->deliveries, 0);
}

// A storage leg that got no destination ends where the last leg ended, at once: the worker
// keeps flipping between its legs, but only wheat taken to a storage cell counts.
TEST_F(Workers, NoDeliveryWithoutAStorageDestination) {
	TileMapLayer *layer = addFarm(openFarm);
	// The cells are listed before anything is painted, because the same cells have to be found
	// again when storage is painted back.
	const TypedArray<Vector2i> storage = layer->get_used_cells_by_id(-1, Worker::storageTile, -1);
	auto paintStorage = [&](Vector2i p_atlas) {
		for (int64_t i = 0; i < storage.size(); i++) {
			layer->set_cell(storage[i], 0, p_atlas, 0);
		}
	};

	struct Case {
		const char *name;
		bool tilemap;
		bool paintOverStorage;
	};
	for (const Case c : { Case { "no tile map", false, false }, Case { "storage painted over", true, true } }) {
		SCOPED_TRACE(c.name);
		Worker *worker = newWorker(layer, Vector2i(5, 1));
		if (!c.tilemap) {
			// Cleared before the worker enters the tree, where it would otherwise choose its first
			// destination.
			worker->tilemap = nullptr;
		}
		addToRoot(worker);
		DeliveryLog *log = addToRoot(memnew(DeliveryLog));
		worker->connect(Worker::wheatCollectedSignal(), callable_mp(log, &DeliveryLog::record));
		if (c.paintOverStorage) {
			// On its way to the field: the next storage leg finds no storage cell.
			ASSERT_TRUE(tickUntil([&] { return worker->getState() == State::target; }));
			paintStorage(Vector2i(0, 0));
		}
		int flips = 0;
		for (int tick = 0; tick < 2000; tick++) {
			const State before = worker->getState();
			runFrames(1);
			// With storage painted over, the storage leg ends at once where the worker stands, and
			// the next field target is the same cell with new offsets, at most 6 pixels away on an
			// axis. That makes for many flips in 2000 ticks, and none of them may count as a
			// delivery.
			flips += worker->getState() != before ? 1 : 0;
		}
		EXPECT_EQ(log->deliveries, 0);
		EXPECT_GT(flips, 100) << "the legs still flip in the ticks they end";

		if (c.paintOverStorage) {
			paintStorage(Worker::storageTile);
			runFrames(2000);
			EXPECT_GT(log->deliveries, 0) << "storage painted back: deliveries resume";
		}
		memdelete(log);
		memdelete(worker);
	}
}

// A delivery handler that frees the node holding the worker frees the worker with it, in the
// middle of its tick: the worker must touch nothing of itself after the emission.
TEST_F(Workers, ADeliveryHandlerMayFreeTheWorkersParent) {
	TileMapLayer *layer = addFarm(openFarm);
	Node2D *holder = addToRoot(memnew(Node2D));
	Worker *worker = newWorker(layer, Vector2i(5, 1));
	holder->add_child(worker);
	// Taken while the worker lives. After the handler has run the pointer dangles, and the id is
	// the way left to ask about the worker.
	const uint64_t id = worker->get_instance_id();
	// The hook hangs under the root and not under holder, so it outlives the deletion it carries
	// out.
	Hook *hook = addToRoot(memnew(Hook));
	hook->action = [&] { memdelete(holder); };
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(hook, &Hook::fire));

	expectEngineErrors = true;
	ASSERT_TRUE(tickUntil([&] { return hook->calls > 0; }));
	EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
	// Further ticks would bring up a leftover reference to the freed worker, and the hook must not
	// fire again.
	runFrames(60);
	EXPECT_EQ(hook->calls, 1);
	// The engine's own report of a worker freed while it emits, and nothing else.
	ASSERT_EQ(output.engine_errors.size(), 1u);
	EXPECT_NE(output.engine_errors[0].find("was freed or unreferenced while a signal is being emitted"),
			std::string::npos);
}

// free() on the worker from its own delivery handler, as a script would call it: the engine
// refuses while the worker emits, and the worker goes on delivering.
TEST_F(Workers, ADeliveryHandlerCannotFreeTheEmittingWorker) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	Hook *hook = addToRoot(memnew(Hook));
	hook->action = [&] {
		// Just the first delivery tries to free the worker. The second, awaited below, is the
		// proof that it is still alive and working.
		if (hook->calls == 1) {
			// Going through call reaches the engine's own free method, which checks whether the
			// object is locked by a running emission. A memdelete, as in the test above, goes past
			// that check.
			worker->call("free");
		}
	};
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(hook, &Hook::fire));

	expectEngineErrors = true;
	ASSERT_TRUE(tickUntil([&] { return hook->calls == 2; }));
	ASSERT_EQ(output.engine_errors.size(), 1u);
	// Searching backwards from position 0 can match only at the start, so this is a test for a
	// prefix.
	EXPECT_EQ(output.engine_errors[0].rfind("ERROR: Object is locked and can't be freed.", 0), 0u)
			<< output.engine_errors[0];
	EXPECT_FALSE(worker->getHasWheat());
}

TEST_F(Workers, RepulsionFromReportedUnits) {
	// Storage far to the right on a single row: the path pulls straight along +x.
	const std::vector<std::string> row = { "...............S" };
	struct Case {
		const char *name;
		float offsetX; // of the unit, from the worker
		int reports;
		float velocityX;
	};
	// The figures fit a pull of 1 and a push of 2 divided by the distance, with the sum scaled to
	// 40. At 1 that is 1 - 2, so -40; at 2 it is 1 - 1, so 0; at 4 it is 1 - 0.5, so 40; listed
	// twice at 4 it is 1 - 0.5 - 0.5, so 0. A unit at distance 0 has no direction and adds
	// nothing.
	const Case cases[] = {
		{ "ahead at 1", 1, 1, -40 },
		{ "ahead at 2", 2, 1, 0 },
		{ "ahead at 4", 4, 1, 40 },
		{ "behind at 1", -1, 1, 40 },
		{ "at the worker's position", 0, 1, 40 },
		{ "ahead at 4, listed twice", 4, 2, 0 },
	};
	TileMapLayer *layer = addFarm(row);
	for (const Case &c : cases) {
		Worker *worker = addToRoot(newWorker(layer, Vector2i(1, 0)));
		Node2D *unit = newUnit(worker->get_global_position() + Vector2(c.offsetX, 0));
		for (int i = 0; i < c.reports; i++) {
			report(worker, "area_entered", unit);
		}
		runFrames(1);
		EXPECT_NEAR(worker->get_velocity().x, c.velocityX, 1e-3) << c.name;
		EXPECT_EQ(worker->get_velocity().y, 0.0f) << c.name;
		// Unit and worker both go before the next case, which starts in the same cell.
		memdelete(unit);
		memdelete(worker);
	}

	Worker *worker = addToRoot(newWorker(layer, Vector2i(1, 0)));
	report(worker, "area_entered", worker);
	runFrames(1);
	EXPECT_EQ(nearby(worker), std::vector<Node2D *> { worker }) << "a worker may list itself";
	EXPECT_NEAR(worker->get_velocity().x, 40, 1e-3) << "and is not pushed by itself";
}

TEST_F(Workers, OverlappingWorkersListEachOtherWhileTheyOverlap) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *a = addToRoot(newWorker(layer, Vector2i(5, 1)));
	Worker *b = addToRoot(newWorker(layer, Vector2i(6, 1)));
	// Here the physics finds the overlaps, unlike in the tests that use report, so a tick has to
	// pass before the lists are filled.
	runFrames(1);
	EXPECT_EQ(nearby(a), std::vector<Node2D *> { b });
	EXPECT_EQ(nearby(b), std::vector<Node2D *> { a });
	runFrames(5);
	EXPECT_EQ(nearby(a).size(), 1u) << "one entry per overlap, not per tick";

	// The move alone changes no list. The exits are reported in the next tick, to both workers.
	b->set_position(layer->map_to_local(Vector2i(0, 0)));
	runFrames(1);
	EXPECT_TRUE(nearby(a).empty());
	EXPECT_TRUE(nearby(b).empty());
}

TEST_F(Workers, NeighbourBookkeeping) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	// All three units share one position, which does not matter: no tick runs in this test, so
	// nothing is steered and no dead entries are dropped.
	Node2D *a = newUnit(Vector2(0, 0));
	Node2D *b = newUnit(Vector2(0, 0));
	Node2D *c = newUnit(Vector2(0, 0));

	report(worker, "area_entered", a);
	report(worker, "area_entered", b);
	report(worker, "area_entered", c);
	report(worker, "area_exited", b);
	EXPECT_EQ(nearby(worker), (std::vector<Node2D *> { a, c }));
	report(worker, "area_exited", b);
	EXPECT_EQ(nearby(worker), (std::vector<Node2D *> { a, c })) << "exit of an unlisted unit";

	report(worker, "area_entered", a);
	// The list is no set: a second entry for the same unit is appended at the end. The exit that
	// follows takes out both, leaving c.
	EXPECT_EQ(nearby(worker), (std::vector<Node2D *> { a, c, a }));
	report(worker, "area_exited", a);
	EXPECT_EQ(nearby(worker), std::vector<Node2D *> { c }) << "one exit removes every entry";

	// An area moved to another parent while it overlaps leaves as the new parent's.
	Area2D *moving = areaOf(a);
	report(worker, "area_entered", a);
	report(worker, "area_entered", b);
	a->remove_child(moving);
	b->add_child(moving);
	// The list is c, a, b at this point. The area now sits under b, so its exit removes b, and a
	// stays listed although the area entered as a's.
	areaOf(worker)->emit_signal("area_exited", moving);
	EXPECT_EQ(nearby(worker), (std::vector<Node2D *> { c, a }));

	// Neither a parent that is a plain Node nor a missing area counts.
	Node *plain = memnew(Node);
	Area2D *plainArea = memnew(Area2D);
	plain->add_child(plainArea);
	areaOf(worker)->emit_signal("area_entered", plainArea);
	areaOf(worker)->emit_signal("area_entered", Variant());
	areaOf(worker)->emit_signal("area_exited", plainArea);
	areaOf(worker)->emit_signal("area_exited", Variant());
	EXPECT_EQ(nearby(worker), (std::vector<Node2D *> { c, a }));

	// Each delete takes the areas below it along: plainArea goes with plain, and the moved area
	// with b, its parent by now.
	memdelete(plain);
	memdelete(a);
	memdelete(b);
	memdelete(c);
}

TEST_F(Workers, FreedNeighboursAndFreedWorkersAreHarmless) {
	TileMapLayer *layer = addFarm(openFarm);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	Node2D *unit = newUnit(worker->get_global_position() + Vector2(1, 0));
	report(worker, "area_entered", unit);
	// No area_exited is sent for this unit, so the worker holds an entry for a dead node until its
	// next tick clears it.
	memdelete(unit);
	runFrames(1);
	EXPECT_TRUE(nearby(worker).empty()) << "a freed unit is dropped";
	EXPECT_NEAR(worker->get_velocity().length(), 40, 1e-3) << "and pushes nothing";

	// A worker is known to be gone without asking the engine; a worker made right after it,
	// which may take its place in the library's books, is not mistaken for it.
	Worker *gone = newWorker(layer, Vector2i(5, 1));
	gone->set_position(worker->get_global_position() + Vector2(1, 0));
	report(worker, "area_entered", gone);
	memdelete(gone);
	// Made after the deletion and kept alive through the tick, so that if the new worker does take
	// over the old one's slot, the stale entry must still not resolve to it.
	Worker *next = newWorker(layer, Vector2i(5, 1));
	runFrames(1);
	EXPECT_TRUE(nearby(worker).empty()) << "a freed worker is dropped";
	EXPECT_NEAR(worker->get_velocity().length(), 40, 1e-3) << "and pushes nothing";
	memdelete(next);

	// An area that outlives its worker: its signals reach nobody.
	Area2D *area = areaOf(worker);
	// Taken out first so that it is not deleted along with the worker. The test then owns it and
	// deletes it at the end.
	worker->remove_child(area);
	memdelete(worker);
	Node2D *other = newUnit(Vector2(0, 0));
	// There is nothing to compare after these two emissions; getting through them without a call
	// into the deleted worker is the check.
	area->emit_signal("area_entered", areaOf(other));
	area->emit_signal("area_exited", areaOf(other));
	memdelete(other);
	memdelete(area);
}

TEST_F(Workers, MissingOrMistypedChildren) {
	struct Case {
		const char *name;
		WorkerParts parts;
		bool giveTilemap;
		bool getsDestination;
		bool moves;
	};
	// A HeldItem of the wrong type stops the walking but not the choice of a destination. An agent
	// under another name stops both, since the worker looks it up by name.
	const Case cases[] = {
		{ "complete", {}, true, true, true },
		{ "no Area2D", { .area = false }, true, true, true },
		{ "HeldItem a plain Node", { .heldItemIsNode2D = false }, true, true, false },
		{ "agent under another name", { .agentName = "Navigator" }, true, false, false },
		{ "no tile map", {}, false, false, false },
	};
	TileMapLayer *layer = addFarm(openFarm);
	for (const Case &c : cases) {
		Worker *worker = newWorker(layer, Vector2i(5, 1), c.parts);
		if (!c.giveTilemap) {
			worker->tilemap = nullptr;
		}
		addToRoot(worker);
		Node2D *neighbour = addToRoot(memnew(Node2D));
		neighbour->set_position(worker->get_position());
		// The neighbour has a real area at the worker's position, so the physics reports it to any
		// worker that has an area. The list must therefore be empty exactly in the case without
		// one.
		neighbour->add_child(avoidanceArea(12));

		const Vector2 start = worker->get_position();
		runFrames(30);
		// Looked up under the name the case gave it, so the target can be read even where the
		// worker could not find the agent. An agent that was given no target reads (0, 0).
		NavigationAgent2D *agent = agentOf(worker, c.parts.agentName);
		EXPECT_EQ(agent->get_target_position() != Vector2(), c.getsDestination) << c.name;
		EXPECT_EQ(worker->get_position() != start, c.moves) << c.name;
		EXPECT_EQ(nearby(worker).empty(), !c.parts.area) << c.name;
		memdelete(neighbour);
		memdelete(worker);
	}
}

// A worker keeps the children it reads every tick between ticks; whatever is done to them, it
// must act on what get_node_or_null gives at that moment. Each case changes the children of a
// worker that has walked a while, then checks the next ticks against a fresh lookup: without a
// held item or an agent it stands still; with both, its next arrival shows or hides that held
// item, leaves the other candidates as they were, and gives that agent the next destination.
TEST_F(Workers, ChildrenAreFoundAnewAfterEachChange) {
	struct Case {
		const char *name;
		std::function<void(Worker *)> change;
	};
	const auto child = [](Worker *p_worker, const char *p_name) {
		return p_worker->get_node_or_null(NodePath(p_name));
	};
	// The name is set before the node is added. If a sibling already had it, the engine would
	// rename the newcomer, so the cases first move the old child out of the name.
	const auto addNamed = [](Worker *p_worker, Node *p_node, const char *p_name) {
		p_node->set_name(p_name);
		p_worker->add_child(p_node);
		return p_node;
	};
	const auto newAgent = [] {
		NavigationAgent2D *agent = memnew(NavigationAgent2D);
		// Godot's defaults are larger, 20 for the path and 10 for the target, and would let a
		// swapped-in agent finish well short of its destination.
		agent->set_path_desired_distance(4.0);
		agent->set_target_desired_distance(4.0);
		return agent;
	};
	const Case cases[] = {
		{ "nothing changed", [](Worker *) {} },
		{ "held item renamed away", [&](Worker *w) { child(w, "HeldItem")->set_name("Old"); } },
		{ "held item renamed away and back",
				[&](Worker *w) {
					child(w, "HeldItem")->set_name("Old");
					child(w, "Old")->set_name("HeldItem");
				} },
		{ "held item renamed away, a spare renamed in",
				[&](Worker *w) {
					// The spare joins under another name, so the swap itself is two renames with
					// no child added or removed after it. A lookup refreshed just on those events
					// would keep using the old item.
					addNamed(w, memnew(Node2D), "Spare");
					child(w, "HeldItem")->set_name("Old");
					child(w, "Spare")->set_name("HeldItem");
				} },
		{ "held item swapped for a new one",
				[&](Worker *w) {
					Node *old = child(w, "HeldItem");
					w->remove_child(old);
					addNamed(w, memnew(Node2D), "Spare");
					// The old item comes back under a new name, so a stale pointer to it would
					// still be valid and point at a child of the worker. Only a new lookup by name
					// tells the two apart.
					addNamed(w, old, "Old");
					child(w, "Spare")->set_name("HeldItem");
				} },
		{ "held item freed", [&](Worker *w) { memdelete(child(w, "HeldItem")); } },
		{ "held item freed and replaced",
				[&](Worker *w) {
					memdelete(child(w, "HeldItem"));
					addNamed(w, memnew(Node2D), "HeldItem");
				} },
		{ "held item replaced by a plain Node",
				[&](Worker *w) {
					memdelete(child(w, "HeldItem"));
					// The name is found again but the node is no Node2D, so this case belongs to
					// those where the worker stands still.
					addNamed(w, memnew(Node), "HeldItem");
				} },
		{ "agent renamed away", [&](Worker *w) { child(w, "NavigationAgent2D")->set_name("Navigator"); } },
		{ "agent swapped for a new one",
				[&](Worker *w) {
					child(w, "NavigationAgent2D")->set_name("Old");
					addNamed(w, newAgent(), "NavigationAgent2D");
				} },
		{ "agent freed and replaced",
				[&](Worker *w) {
					memdelete(child(w, "NavigationAgent2D"));
					addNamed(w, newAgent(), "NavigationAgent2D");
				} },
		// Outside the tree a rename is reported to nobody; the spares are added, and the
		// children found again, while the worker still walks in it.
		{ "children renamed while the worker is out of the tree",
				[&](Worker *w) {
					addNamed(w, memnew(Node2D), "Spare");
					addNamed(w, newAgent(), "SpareAgent");
					// This tick lets the worker look up its children with both spares present, so
					// the later renames are the sole difference it can have missed.
					runFrames(1);
					Node *parent = w->get_parent();
					parent->remove_child(w);
					child(w, "HeldItem")->set_name("Old");
					child(w, "Spare")->set_name("HeldItem");
					child(w, "NavigationAgent2D")->set_name("OldAgent");
					child(w, "SpareAgent")->set_name("NavigationAgent2D");
					parent->add_child(w);
				} },
	};
	TileMapLayer *layer = addFarm(openFarm);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
		// Long enough for the worker to have used its children, so there is something kept that
		// the change can make stale.
		runFrames(20);
		c.change(worker);

		Node2D *item = Object::cast_to<Node2D>(child(worker, "HeldItem"));
		NavigationAgent2D *agent = Object::cast_to<NavigationAgent2D>(child(worker, "NavigationAgent2D"));
		// Four cases end here: the held item renamed away, freed or replaced by a plain Node, and
		// the agent renamed away.
		if (item == nullptr || agent == nullptr) {
			const Vector2 start = worker->get_position();
			runFrames(60);
			EXPECT_EQ(worker->get_position(), start) << "no held item or no agent: the worker stands still";
			memdelete(worker);
			continue;
		}
		// Every other child, its picture set against what the arrival will show.
		const State leg = worker->getState();
		// A leg to the field ends with the wheat picked up, so the item will be shown; a leg to
		// storage ends with it hidden.
		const bool shown = leg == State::target;
		std::vector<Node *> others;
		std::vector<Vector2> targets;
		for (int i = 0; i < worker->get_child_count(); i++) {
			Node *node = worker->get_child(i);
			if (node == item || node == agent) {
				continue;
			}
			others.push_back(node);
			if (Node2D *drawn = Object::cast_to<Node2D>(node)) {
				// Set to the opposite of what the arrival will show, so an arrival that changed
				// the wrong child would be noticed.
				drawn->set_visible(!shown);
			}
			NavigationAgent2D *other = Object::cast_to<NavigationAgent2D>(node);
			// Children that are no agent get a placeholder, which keeps targets and others in step
			// by index.
			targets.push_back(other ? other->get_target_position() : Vector2());
		}
		item->set_visible(!shown);
		const Vector2 target = agent->get_target_position();

		// An agent just swapped in has no target and counts as finished, so in those cases the leg
		// ends at once rather than at its destination.
		ASSERT_TRUE(tickUntil([&] { return worker->getState() != leg; }));
		EXPECT_EQ(item->is_visible(), shown) << "the arrival shows or hides the held item found now";
		EXPECT_NE(agent->get_target_position(), target) << "the agent found now gets the next destination";
		for (size_t i = 0; i < others.size(); i++) {
			if (Node2D *drawn = Object::cast_to<Node2D>(others[i])) {
				EXPECT_EQ(drawn->is_visible(), !shown) << "untouched: " << text(String(drawn->get_name()));
			}
			if (NavigationAgent2D *other = Object::cast_to<NavigationAgent2D>(others[i])) {
				EXPECT_EQ(other->get_target_position(), targets[i]) << "untouched: " << text(String(other->get_name()));
			}
		}
		memdelete(worker);
	}
}

TEST_F(Workers, DoNothingInTheEditor) {
	TileMapLayer *layer = addFarm(openFarm);
	// Set before the worker enters the tree, since that is when it would choose a destination and
	// connect to its area.
	offline::set_editor_hint(true);
	Worker *worker = addToRoot(newWorker(layer, Vector2i(5, 1)));
	const Vector2 start = worker->get_position();
	// In a running game this report would put the worker in its own list, so an empty list below
	// shows that no handler was connected.
	report(worker, "area_entered", worker);
	runFrames(30);
	EXPECT_EQ(agentOf(worker)->get_target_position(), Vector2());
	EXPECT_EQ(worker->get_position(), start);
	// It keeps the visibility it was built with, whereas in a running game the item is hidden once
	// the first empty-handed arrival is over.
	EXPECT_TRUE(heldItemVisible(worker));
	EXPECT_TRUE(nearby(worker).empty()) << "no area connection was made";
}

TEST(WorkerClass, EngineSeesOneSignalAndNothingElse) {
	quillmoor::testing::loadedExtension();
	ClassDBSingleton *classes = ClassDBSingleton::get_singleton();
	EXPECT_EQ(classes->get_parent_class("Worker"), StringName("CharacterBody2D"));
	// The second argument leaves out what is inherited, here and in the two queries below, so just
	// the members that Worker adds itself are counted.
	const TypedArray<Dictionary> signals = classes->class_get_signal_list("Worker", true);
	ASSERT_EQ(signals.size(), 1);
	EXPECT_EQ(quillmoor::testing::text(Dictionary(signals[0])["name"]), "wheatCollected");
	EXPECT_TRUE(Array(Dictionary(signals[0])["args"]).is_empty());
	EXPECT_TRUE(classes->class_get_property_list("Worker", true).is_empty());
	// Neither the area handlers nor the getters used in these tests are bound, so scripts cannot
	// call them by name.
	EXPECT_TRUE(classes->class_get_method_list("Worker", true).is_empty());
}

} // namespace
