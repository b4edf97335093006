// Workers on a small farm: the trip cycle, destinations, deliveries, steering, neighbour
// bookkeeping, and what a worker does with missing or mistyped children. That a worker does
// nothing in the editor is played by the lane's editor group.
#include "farm.hpp"
#include "reflection.hpp"
#include "suites.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/random_number_generator.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace godot;

namespace quillmoor::native {

namespace {

using State = Worker::State;

NavigationAgent2D *agentOf(Node *p_worker, const char *p_name = "NavigationAgent2D") {
	return Object::cast_to<NavigationAgent2D>(p_worker->get_node_or_null(NodePath(p_name)));
}

Area2D *areaOf(Node *p_node) {
	return Object::cast_to<Area2D>(p_node->get_node_or_null(NodePath("Area2D")));
}

bool heldItemVisible(Worker *p_worker) {
	return Object::cast_to<Node2D>(p_worker->get_node_or_null(NodePath("HeldItem")))->is_visible();
}

// A unit that only the case reports to the worker: a Node2D with an area that has no shape, so
// the engine itself never reports it.
Node2D *newUnit(Vector2 p_position) {
	Node2D *unit = memnew(Node2D);
	unit->set_position(p_position);
	Area2D *area = memnew(Area2D);
	area->set_name("Area2D");
	unit->add_child(area);
	return unit;
}

// Emits the worker's area's signal as the engine would, with p_unit's area.
void report(Worker *p_worker, const char *p_signal, Node *p_unit) {
	areaOf(p_worker)->emit_signal(p_signal, areaOf(p_unit));
}

// The instance ids of a worker's nearbyUnits, in order: the entries of freed nodes included.
Array nearby(Worker *p_worker) {
	Array ids;
	for (const NearbyUnit &entry : p_worker->getNearbyUnits()) {
		ids.push_back(int64_t(entry.instanceId()));
	}
	return ids;
}

Array idsOf(std::initializer_list<Node *> p_nodes) {
	Array ids;
	for (Node *node : p_nodes) {
		ids.push_back(int64_t(node->get_instance_id()));
	}
	return ids;
}

void recordDeliveries(Worker *p_worker, DeliveryLog *p_log) {
	p_worker->connect(Worker::wheatCollectedSignal(), callable_mp(p_log, &DeliveryLog::record));
}

// Plays frames, one physics tick each, until p_done holds; r_done is false when p_limit frames
// were not enough.
Task ticksUntil(Case &t, std::function<bool()> p_done, bool &r_done, int p_limit = 3000) {
	for (int tick = 0; tick < p_limit && !p_done(); tick++) {
		co_await t.frames(1);
	}
	r_done = p_done();
}

Task ticksUntilState(Case &t, Worker *p_worker, State p_state, bool &r_done) {
	co_await ticksUntil(
			t, [p_worker, p_state] { return p_worker->getState() == p_state; }, r_done);
}

// The cell whose centre lies within 3 pixels on each axis of the agent's target.
std::optional<Vector2i> destinationCell(Worker *p_worker, TileMapLayer *p_layer) {
	const Vector2 target = agentOf(p_worker)->get_target_position();
	const Vector2i cell = p_layer->local_to_map(p_layer->to_local(target));
	const Vector2 centre = p_layer->to_global(p_layer->map_to_local(cell));
	if (std::abs(target.x - centre.x) > 3.0f || std::abs(target.y - centre.y) > 3.0f) {
		return std::nullopt;
	}
	return cell;
}

Variant cellOrNil(std::optional<Vector2i> p_cell) {
	return p_cell ? Variant(*p_cell) : Variant();
}

void eraseCells(TileMapLayer *p_layer, Vector2i p_atlas) {
	const TypedArray<Vector2i> cells = p_layer->get_used_cells_by_id(-1, p_atlas, -1);
	for (int64_t i = 0; i < cells.size(); i++) {
		p_layer->erase_cell(cells[i]);
	}
}

const std::vector<std::string> openFarm = {
	"S..........F",
	"............",
	"S.........FF",
};

Task shuttlesBetweenStorageAndItsOwnFieldCell(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	DeliveryLog *log = t.add(memnew(DeliveryLog));
	recordDeliveries(worker, log);

	const std::optional<Vector2i> first = destinationCell(worker, farm.layer);
	if (!t.check(first.has_value(), "the first destination is a cell")) {
		co_return;
	}
	t.checkEqual(farm.layer->get_cell_atlas_coords(*first), Worker::storageTile, "the first trip goes to storage");

	bool reached = false;
	co_await ticksUntilState(t, worker, State::target, reached);
	if (!t.check(reached, "the first storage arrival")) {
		co_return;
	}
	t.checkEqual(log->deliveries, 0, "an empty-handed arrival delivers nothing");
	t.checkEqual(heldItemVisible(worker), false, "the held item after the first arrival");
	t.checkEqual(worker->getHasWheat(), false, "wheat after the first arrival");
	if (!t.check(worker->getFarmTarget().has_value(), "a field cell is chosen")) {
		co_return;
	}
	const Vector2i field = *worker->getFarmTarget();
	t.checkEqual(farm.layer->get_cell_atlas_coords(field), Worker::fieldTile, "the chosen cell is a field");
	t.checkEqual(cellOrNil(destinationCell(worker, farm.layer)), field, "the first field trip");

	for (int trip = 1; trip <= 3; trip++) {
		const std::string which = "trip " + std::to_string(trip);
		co_await ticksUntilState(t, worker, State::storage, reached);
		if (!t.check(reached, which + ": the field arrival")) {
			co_return;
		}
		t.checkEqual(worker->getHasWheat(), true, which + ": wheat at the field");
		t.checkEqual(heldItemVisible(worker), true, which + ": the held item at the field");
		const std::optional<Vector2i> storage = destinationCell(worker, farm.layer);
		t.checkEqual(storage ? Variant(farm.layer->get_cell_atlas_coords(*storage)) : Variant(), Worker::storageTile,
				which + ": the way back goes to storage");

		co_await ticksUntilState(t, worker, State::target, reached);
		if (!t.check(reached, which + ": the storage arrival")) {
			co_return;
		}
		t.checkEqual(log->deliveries, trip, which + ": deliveries");
		t.checkEqual(worker->getHasWheat(), false, which + ": wheat after the delivery");
		t.checkEqual(heldItemVisible(worker), false, which + ": the held item after the delivery");
		t.checkEqual(
				cellOrNil(destinationCell(worker, farm.layer)), field, which + " goes back to the same field cell");
	}
}

Task walksAtFortyAndStandsStillInTheTickItArrives(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	int arrivals = 0;
	for (int tick = 0; tick < 1500; tick++) {
		const State before = worker->getState();
		const Vector2 position = worker->get_position();
		const Vector2 velocity = worker->get_velocity();
		co_await t.frames(1);
		const std::string which = "tick " + std::to_string(tick);
		if (worker->getState() != before) {
			arrivals++;
			t.checkEqual(worker->get_position(), position, which + ": position in an arrival tick");
			t.checkEqual(worker->get_velocity(), velocity, which + ": velocity in an arrival tick");
		} else {
			const real_t speed = worker->get_velocity().length();
			t.check(std::abs(speed - 40.0f) < 1e-3f || speed == 0.0f, which + ": speed " + std::to_string(speed));
			t.check(worker->get_position() != position, which + ": a walking tick moves the worker");
		}
	}
	t.check(arrivals >= 3, "arrivals in 1500 ticks: " + std::to_string(arrivals));
}

Task keepsItsFieldCellUntilNoFieldIsLeft(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	bool reached = false;
	co_await ticksUntilState(t, worker, State::target, reached);
	if (!t.check(reached, "the first storage arrival")) {
		co_return;
	}
	const Vector2i field = *worker->getFarmTarget();
	farm.layer->erase_cell(field);

	co_await ticksUntilState(t, worker, State::storage, reached);
	if (reached) {
		co_await ticksUntilState(t, worker, State::target, reached);
	}
	if (!t.check(reached, "a round trip after the field cell was erased")) {
		co_return;
	}
	t.checkEqual(cellOrNil(destinationCell(worker, farm.layer)), field, "the erased cell stays the worker's field");

	eraseCells(farm.layer, Worker::fieldTile);
	co_await ticksUntilState(t, worker, State::storage, reached);
	if (!t.check(reached, "the field arrival with no field left")) {
		co_return;
	}
	const Vector2 storageDestination = agentOf(worker)->get_target_position();
	co_await ticksUntilState(t, worker, State::target, reached);
	if (!t.check(reached, "the storage arrival with no field left")) {
		co_return;
	}
	t.checkEqual(agentOf(worker)->get_target_position(), storageDestination, "no field cell: no new destination");
	t.checkEqual(cellOrNil(worker->getFarmTarget()), field, "the field cell kept");
}

// The engine's global generator seen from outside. A RandomNumberGenerator seeded alike walks
// the same sequence (the same generator, seeded the same way), so the global generator's next
// draw tells how far it went since the last look. Each look draws one number from both.
class GlobalDraws {
	Ref<RandomNumberGenerator> reference;

public:
	explicit GlobalDraws(int64_t p_seed) {
		UtilityFunctions::seed(p_seed);
		reference.instantiate();
		reference->set_seed(uint64_t(p_seed));
	}

	// The draws made since the last look, or -1 when the next draw is none of the next 16.
	int64_t sinceLastLook() {
		const int64_t next = UtilityFunctions::randi();
		const int64_t at = reference->get_state();
		for (int64_t draws = 0; draws <= 16; draws++) {
			reference->set_state(at);
			for (int64_t i = 0; i < draws; i++) {
				reference->randi();
			}
			if (int64_t(reference->randi()) == next) {
				return draws;
			}
		}
		return -1;
	}
};

// A destination draws the cell first, on every trip, even when the field cell is already
// chosen, then the x and the y offset; walking draws nothing, and neither does anything else in
// the engine meanwhile: the count is checked after every tick. The engine's own draws per call
// are counted first: pick_random draws one number, and randf_range three (the engine makes its
// random double of three 32-bit draws), so a destination draws 7.
Task everyDestinationDrawsACellAndTwoOffsets(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	GlobalDraws draws(20261222);
	farm.layer->get_used_cells().pick_random();
	const int64_t perPick = draws.sinceLastLook();
	UtilityFunctions::randf_range(-3.0, 3.0);
	const int64_t perOffset = draws.sinceLastLook();
	if (!t.check(perPick > 0 && perOffset > 0, "the engine's draws: " + std::to_string(perPick) + " a pick, " +
													   std::to_string(perOffset) + " an offset")) {
		co_return;
	}
	const int64_t perDestination = perPick + 2 * perOffset;
	co_await t.frames(30);
	t.checkEqual(draws.sinceLastLook(), int64_t(0), "draws in 30 frames of the farm without a worker");

	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	t.checkEqual(draws.sinceLastLook(), perDestination, "draws for the first destination");
	int arrivals = 0;
	for (int tick = 0; tick < 1500; tick++) {
		const State before = worker->getState();
		co_await t.frames(1);
		const bool arrived = worker->getState() != before;
		arrivals += arrived ? 1 : 0;
		if (!t.checkEqual(draws.sinceLastLook(), arrived ? perDestination : int64_t(0),
					"draws in tick " + std::to_string(tick) + (arrived ? ", an arrival" : ", walking"))) {
			co_return;
		}
	}
	t.check(arrivals >= 3, "at least one field trip with the field cell already chosen");

	// No field cell left: the arrival at storage has nothing to pick, and draws nothing.
	eraseCells(farm.layer, Worker::fieldTile);
	bool nothingToPick = false;
	for (int tick = 0; tick < 3000 && !nothingToPick; tick++) {
		const State before = worker->getState();
		co_await t.frames(1);
		const bool arrived = worker->getState() != before;
		nothingToPick = arrived && before == State::storage;
		if (!t.checkEqual(draws.sinceLastLook(), arrived && !nothingToPick ? perDestination : int64_t(0),
					"no field left, draws in tick " + std::to_string(tick))) {
			co_return;
		}
	}
	t.check(nothingToPick, "a storage arrival with no field left");
}

Task theCellIsDrawnFirstThenTheXOffsetThenTheY(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	const TypedArray<Vector2i> storage = farm.layer->get_used_cells_by_id(-1, Worker::storageTile, -1);
	for (int64_t seed : { 1, 2, 3, 20261222 }) {
		UtilityFunctions::seed(seed);
		const Vector2i cell = storage.pick_random();
		const real_t x = real_t(UtilityFunctions::randf_range(-3.0, 3.0));
		const real_t y = real_t(UtilityFunctions::randf_range(-3.0, 3.0));

		UtilityFunctions::seed(seed);
		Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
		t.checkEqual(agentOf(worker)->get_target_position(),
				farm.layer->to_global(farm.layer->map_to_local(cell)) + Vector2(x, y), "seed " + std::to_string(seed));
		memdelete(worker);
	}
}

// The engine keeps no count of an agent's reachability questions, and one asked of a finished
// path leaves no trace: each question makes the agent update its path, and an update right after
// another, with nothing moved in between, changes nothing and emits nothing. So this says less
// than the count did. What shows is that a finished path decides the tick alone: the idle
// worker's agent, which never got a target, answers finished and also reachable, and the worker
// arrives on every tick; and that the walker, whose agent answers both questions, walks between
// its arrivals.
Task askReachabilityOnlyOfPathsNotFinished(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *idle = newWorker(farm.layer, Vector2i(5, 1));
	idle->tilemap = nullptr; // its agent never gets a target, so it is always finished
	farm.add(idle);
	Worker *walker = farm.add(newWorker(farm.layer, Vector2i(5, 1), { .area = false }));
	int idleArrivals = 0;
	int arrivals = 0;
	int walkingThatMoved = 0;
	constexpr int ticks = 600;
	for (int tick = 0; tick < ticks; tick++) {
		const State idleBefore = idle->getState();
		const State before = walker->getState();
		const Vector2 position = walker->get_position();
		co_await t.frames(1);
		idleArrivals += idle->getState() != idleBefore ? 1 : 0;
		if (walker->getState() != before) {
			arrivals++;
		} else {
			walkingThatMoved += walker->get_position() != position ? 1 : 0;
		}
	}
	t.checkEqual(idleArrivals, ticks, "a finished agent: an arrival on every tick");
	t.checkEqual(agentOf(idle)->get_target_position(), Vector2(), "the idle worker's agent got no target");
	t.check(arrivals >= 1, "the walker arrived");
	t.checkEqual(walkingThatMoved, ticks - arrivals, "the walker moved in every tick it did not arrive");
}

Task everyDestinationLiesWithinThreePixelsOfACellCentre(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	std::vector<Worker *> workers;
	for (int i = 0; i < 8; i++) {
		workers.push_back(farm.add(newWorker(farm.layer, Vector2i(1 + i, 1), { .area = false })));
	}
	int checked = 0;
	for (int tick = 0; tick < 1200; tick++) {
		for (Worker *worker : workers) {
			const Vector2 target = agentOf(worker)->get_target_position();
			if (!t.check(destinationCell(worker, farm.layer).has_value(),
						"tick " + std::to_string(tick) + ": destination " + text(target))) {
				co_return;
			}
			checked++;
		}
		co_await t.frames(1);
	}
	t.checkEqual(checked, 8 * 1200, "destinations checked");
}

// The storage cell is walled in by rocks, which have no navigation.
const std::vector<std::string> walledInStorage = {
	"S#.......F",
	"##........",
};

Task losesItsWheatAtAnUnreachableStorage(Case &t) {
	Farm farm;
	co_await addFarm(t, walledInStorage, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(4, 1)));
	DeliveryLog *log = t.add(memnew(DeliveryLog));
	recordDeliveries(worker, log);

	co_await t.frames(1);
	t.checkEqual(int(worker->getState()), int(State::target), "an unreachable storage counts as an arrival");
	bool reached = false;
	co_await ticksUntilState(t, worker, State::storage, reached);
	if (!t.check(reached, "the field arrival") || !t.check(worker->getHasWheat(), "wheat at the field")) {
		co_return;
	}
	co_await t.frames(1);
	t.checkEqual(int(worker->getState()), int(State::target), "the unreachable storage at once");
	t.checkEqual(worker->getHasWheat(), false, "the wheat is lost");
	t.checkEqual(heldItemVisible(worker), false, "the held item");
	t.checkEqual(log->deliveries, 0, "deliveries");
}

void paintCells(TileMapLayer *p_layer, const TypedArray<Vector2i> &p_cells, Vector2i p_atlas) {
	for (int64_t i = 0; i < p_cells.size(); i++) {
		p_layer->set_cell(p_cells[i], 0, p_atlas, 0);
	}
}

struct StorageLegCase {
	const char *name;
	bool tilemap;
	bool paintOverStorage;
};

// A storage leg that got no destination ends where the last leg ended, at once: the worker
// keeps flipping between its legs, but only wheat taken to a storage cell counts.
Task noDeliveryWithoutAStorageDestination(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	const TypedArray<Vector2i> storage = farm.layer->get_used_cells_by_id(-1, Worker::storageTile, -1);
	const StorageLegCase legs[] = {
		{ "no tile map", false, false },
		{ "storage painted over", true, true },
	};
	for (const StorageLegCase &c : legs) {
		Worker *worker = newWorker(farm.layer, Vector2i(5, 1));
		if (!c.tilemap) {
			worker->tilemap = nullptr;
		}
		farm.add(worker);
		DeliveryLog *log = t.add(memnew(DeliveryLog));
		recordDeliveries(worker, log);
		if (c.paintOverStorage) {
			// On its way to the field: the next storage leg finds no storage cell.
			bool reached = false;
			co_await ticksUntilState(t, worker, State::target, reached);
			if (!t.check(reached, std::string(c.name) + ": the first storage arrival")) {
				co_return;
			}
			paintCells(farm.layer, storage, Vector2i(0, 0));
		}
		int flips = 0;
		for (int tick = 0; tick < 2000; tick++) {
			const State before = worker->getState();
			co_await t.frames(1);
			flips += worker->getState() != before ? 1 : 0;
		}
		t.checkEqual(log->deliveries, 0, std::string(c.name) + ": deliveries");
		t.check(flips > 100, std::string(c.name) + ": the legs still flip in the ticks they end, " +
									 std::to_string(flips) + " flips");

		if (c.paintOverStorage) {
			paintCells(farm.layer, storage, Worker::storageTile);
			co_await t.frames(2000);
			t.check(log->deliveries > 0, std::string(c.name) + ": storage painted back, deliveries resume");
		}
		memdelete(log);
		memdelete(worker);
	}
}

// A delivery handler that frees the node holding the worker frees the worker with it, in the
// middle of its tick: the worker must touch nothing of itself after the emission. The engine
// reports the emitter freed while it emits, and nothing else.
Task aDeliveryHandlerMayFreeTheWorkersParent(Case &t) {
	if (Case::sanitizersOn()) {
		t.skip("the engine writes into the emitter after a handler freed it (a heap use after free that "
			   "AddressSanitizer reports with no extension loaded: tests/engine_lane/README.md, \"Engine faults\")");
		co_return;
	}
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Node2D *holder = farm.add(memnew(Node2D));
	Worker *worker = newWorker(farm.layer, Vector2i(5, 1));
	holder->add_child(worker);
	const uint64_t id = worker->get_instance_id();
	Hook *hook = t.add(memnew(Hook));
	hook->action = [holder] { memdelete(holder); };
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(hook, &Hook::fire));

	Case::expectError("was freed or unreferenced while a signal is being emitted from it");
	bool delivered = false;
	co_await ticksUntil(
			t, [hook] { return hook->calls > 0; }, delivered);
	if (!t.check(delivered, "a delivery")) {
		co_return;
	}
	t.check(ObjectDB::get_instance(id) == nullptr, "the worker is gone");
	co_await t.frames(60);
	t.checkEqual(hook->calls, 1, "handler calls");
}

// free() on the worker from its own delivery handler, as a script would call it: the engine
// refuses while the worker emits, and the worker goes on delivering.
Task aDeliveryHandlerCannotFreeTheEmittingWorker(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	Hook *hook = t.add(memnew(Hook));
	hook->action = [hook, worker] {
		if (hook->calls == 1) {
			worker->call("free");
		}
	};
	worker->connect(Worker::wheatCollectedSignal(), callable_mp(hook, &Hook::fire));

	Case::expectError("Object is locked and can't be freed.");
	bool delivered = false;
	co_await ticksUntil(
			t, [hook] { return hook->calls == 2; }, delivered);
	if (!t.check(delivered, "two deliveries")) {
		co_return;
	}
	t.checkEqual(worker->getHasWheat(), false, "wheat after the second delivery");
}

struct RepulsionCase {
	const char *name;
	float offsetX; // of the unit, from the worker
	int reports;
	float velocityX;
};

// Storage far to the right on a single row.
const std::vector<std::string> longRow = { "...............S" };

// A worker on the row, walking along a path that pulls along +x only: a push that cancels the
// pull must leave no velocity across the row. The destination's random offset would tilt the
// path, so the worker starts at its target's y. The path the first tick makes then runs at one
// y, the engine's projection of the target onto the map, which may differ from the target's own
// y in the last bit: the worker is put on that line.
Task addWorkerPulledAlongX(Case &t, Farm &p_farm, Worker *&r_worker) {
	Worker *worker = p_farm.add(newWorker(p_farm.layer, Vector2i(1, 0)));
	r_worker = nullptr;
	const Vector2 target = agentOf(worker)->get_target_position();
	worker->set_global_position(Vector2(worker->get_global_position().x, target.y));
	co_await t.frames(1);
	const PackedVector2Array path = agentOf(worker)->get_current_navigation_path();
	bool level = !path.is_empty();
	for (const Vector2 point : path) {
		level = level && point.y == path[0].y;
	}
	if (t.check(level, "the row's path runs at one y: " + text(path))) {
		worker->set_global_position(Vector2(worker->get_global_position().x, path[0].y));
		r_worker = worker;
	}
}

Task repulsionFromReportedUnits(Case &t) {
	Farm farm;
	co_await addFarm(t, longRow, farm);
	if (!farm.ready) {
		co_return;
	}
	const RepulsionCase cases[] = {
		{ "ahead at 1", 1, 1, -40 },
		{ "ahead at 2", 2, 1, 0 },
		{ "ahead at 4", 4, 1, 40 },
		{ "behind at 1", -1, 1, 40 },
		{ "at the worker's position", 0, 1, 40 },
		{ "ahead at 4, listed twice", 4, 2, 0 },
	};
	for (const RepulsionCase &c : cases) {
		Worker *worker = nullptr;
		co_await addWorkerPulledAlongX(t, farm, worker);
		if (worker == nullptr) {
			co_return;
		}
		Node2D *unit = t.add(newUnit(worker->get_global_position() + Vector2(c.offsetX, 0)));
		for (int i = 0; i < c.reports; i++) {
			report(worker, "area_entered", unit);
		}
		co_await t.frames(1);
		t.check(std::abs(worker->get_velocity().x - c.velocityX) < 1e-3f,
				std::string(c.name) + ": velocity " + text(worker->get_velocity()));
		t.checkEqual(worker->get_velocity().y, 0.0, std::string(c.name) + ": velocity across the row");
		memdelete(unit);
		memdelete(worker);
	}

	Worker *worker = nullptr;
	co_await addWorkerPulledAlongX(t, farm, worker);
	if (worker == nullptr) {
		co_return;
	}
	report(worker, "area_entered", worker);
	co_await t.frames(1);
	t.checkEqual(nearby(worker), idsOf({ worker }), "a worker may list itself");
	t.check(std::abs(worker->get_velocity().x - 40) < 1e-3f,
			"and is not pushed by itself: velocity " + text(worker->get_velocity()));
}

// The engine reports an overlap two ticks after the areas come together: the space finds it in
// the step at the end of the first tick, and its report goes out as the next tick begins. The
// same for a parting.
Task overlappingWorkersListEachOtherWhileTheyOverlap(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *a = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	Worker *b = farm.add(newWorker(farm.layer, Vector2i(6, 1)));
	co_await t.frames(1);
	t.checkEqual(nearby(a), Array(), "a after one tick");
	t.checkEqual(nearby(b), Array(), "b after one tick");
	co_await t.frames(1);
	t.checkEqual(nearby(a), idsOf({ b }), "a after two ticks");
	t.checkEqual(nearby(b), idsOf({ a }), "b after two ticks");
	co_await t.frames(5);
	t.checkEqual(nearby(a), idsOf({ b }), "one entry per overlap, not per tick");

	b->set_position(farm.layer->map_to_local(Vector2i(0, 0)));
	co_await t.frames(1);
	t.checkEqual(nearby(a), idsOf({ b }), "a one tick after they parted");
	co_await t.frames(1);
	t.checkEqual(nearby(a), Array(), "a two ticks after they parted");
	t.checkEqual(nearby(b), Array(), "b two ticks after they parted");
}

Task neighbourBookkeeping(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	Node2D *a = t.add(newUnit(Vector2(0, 0)));
	Node2D *b = t.add(newUnit(Vector2(0, 0)));
	Node2D *c = t.add(newUnit(Vector2(0, 0)));

	report(worker, "area_entered", a);
	report(worker, "area_entered", b);
	report(worker, "area_entered", c);
	report(worker, "area_exited", b);
	t.checkEqual(nearby(worker), idsOf({ a, c }), "A, B, C entered, B left");
	report(worker, "area_exited", b);
	t.checkEqual(nearby(worker), idsOf({ a, c }), "exit of an unlisted unit");

	report(worker, "area_entered", a);
	t.checkEqual(nearby(worker), idsOf({ a, c, a }), "A entered again");
	report(worker, "area_exited", a);
	t.checkEqual(nearby(worker), idsOf({ c }), "one exit removes every entry");

	// An area moved to another parent while it overlaps leaves as the new parent's.
	Area2D *moving = areaOf(a);
	report(worker, "area_entered", a);
	report(worker, "area_entered", b);
	a->remove_child(moving);
	b->add_child(moving);
	areaOf(worker)->emit_signal("area_exited", moving);
	t.checkEqual(nearby(worker), idsOf({ c, a }), "the moved area left as B's");

	// Neither a parent that is a plain Node nor a missing area counts.
	Node *plain = t.add(memnew(Node));
	Area2D *plainArea = memnew(Area2D);
	plain->add_child(plainArea);
	areaOf(worker)->emit_signal("area_entered", plainArea);
	areaOf(worker)->emit_signal("area_entered", Variant());
	areaOf(worker)->emit_signal("area_exited", plainArea);
	areaOf(worker)->emit_signal("area_exited", Variant());
	t.checkEqual(nearby(worker), idsOf({ c, a }), "a plain Node's area and no area");
}

Task freedNeighboursAndFreedWorkersAreHarmless(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
	Node2D *unit = newUnit(worker->get_global_position() + Vector2(1, 0));
	report(worker, "area_entered", unit);
	memdelete(unit);
	co_await t.frames(1);
	t.checkEqual(nearby(worker), Array(), "a freed unit is dropped");
	t.check(std::abs(worker->get_velocity().length() - 40) < 1e-3f,
			"and pushes nothing: velocity " + text(worker->get_velocity()));

	// A worker is known to be gone without asking the engine; a worker made right after it,
	// which may take its place in the library's books, is not mistaken for it.
	Worker *gone = newWorker(farm.layer, Vector2i(5, 1));
	gone->set_position(worker->get_global_position() + Vector2(1, 0));
	report(worker, "area_entered", gone);
	memdelete(gone);
	Worker *next = newWorker(farm.layer, Vector2i(5, 1));
	co_await t.frames(1);
	t.checkEqual(nearby(worker), Array(), "a freed worker is dropped");
	t.check(std::abs(worker->get_velocity().length() - 40) < 1e-3f,
			"and pushes nothing: velocity " + text(worker->get_velocity()));
	memdelete(next);

	// An area that outlives its worker: its signals reach nobody.
	Area2D *area = areaOf(worker);
	worker->remove_child(area);
	memdelete(worker);
	Node2D *other = t.add(newUnit(Vector2(0, 0)));
	area->emit_signal("area_entered", areaOf(other));
	area->emit_signal("area_exited", areaOf(other));
	memdelete(area);
}

struct ChildrenCase {
	const char *name;
	WorkerParts parts;
	bool giveTilemap;
	bool getsDestination;
	bool moves;
};

Task missingOrMistypedChildren(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	const ChildrenCase cases[] = {
		{ "complete", {}, true, true, true },
		{ "no Area2D", { .area = false }, true, true, true },
		{ "HeldItem a plain Node", { .heldItemIsNode2D = false }, true, true, false },
		{ "agent under another name", { .agentName = "Navigator" }, true, false, false },
		{ "no tile map", {}, false, false, false },
	};
	for (const ChildrenCase &c : cases) {
		Worker *worker = newWorker(farm.layer, Vector2i(5, 1), c.parts);
		if (!c.giveTilemap) {
			worker->tilemap = nullptr;
		}
		farm.add(worker);
		Node2D *neighbour = farm.add(memnew(Node2D));
		neighbour->set_position(worker->get_position());
		neighbour->add_child(avoidanceArea(12));

		const Vector2 start = worker->get_position();
		co_await t.frames(30);
		NavigationAgent2D *agent = agentOf(worker, c.parts.agentName);
		t.checkEqual(
				agent->get_target_position() != Vector2(), c.getsDestination, std::string(c.name) + ": a destination");
		t.checkEqual(worker->get_position() != start, c.moves, std::string(c.name) + ": moved");
		t.checkEqual(nearby(worker).is_empty(), !c.parts.area, std::string(c.name) + ": no neighbour listed");
		memdelete(neighbour);
		memdelete(worker);
	}
}

Node *child(Worker *p_worker, const char *p_name) {
	return p_worker->get_node_or_null(NodePath(p_name));
}

Node *addNamed(Worker *p_worker, Node *p_node, const char *p_name) {
	p_node->set_name(p_name);
	p_worker->add_child(p_node);
	return p_node;
}

NavigationAgent2D *newAgent() {
	NavigationAgent2D *agent = memnew(NavigationAgent2D);
	agent->set_path_desired_distance(4.0);
	agent->set_target_desired_distance(4.0);
	return agent;
}

// A change made to the children of a walking worker; `before`, where there is one, runs a frame
// earlier.
struct ChildChange {
	const char *name;
	void (*change)(Worker *);
	void (*before)(Worker *) = nullptr;
};

const ChildChange childChanges[] = {
	{ "nothing changed", [](Worker *) {} },
	{ "held item renamed away", [](Worker *w) { child(w, "HeldItem")->set_name("Old"); } },
	{ "held item renamed away and back",
			[](Worker *w) {
				child(w, "HeldItem")->set_name("Old");
				child(w, "Old")->set_name("HeldItem");
			} },
	{ "held item renamed away, a spare renamed in",
			[](Worker *w) {
				addNamed(w, memnew(Node2D), "Spare");
				child(w, "HeldItem")->set_name("Old");
				child(w, "Spare")->set_name("HeldItem");
			} },
	{ "held item swapped for a new one",
			[](Worker *w) {
				Node *old = child(w, "HeldItem");
				w->remove_child(old);
				addNamed(w, memnew(Node2D), "Spare");
				addNamed(w, old, "Old");
				child(w, "Spare")->set_name("HeldItem");
			} },
	{ "held item freed", [](Worker *w) { memdelete(child(w, "HeldItem")); } },
	{ "held item freed and replaced",
			[](Worker *w) {
				memdelete(child(w, "HeldItem"));
				addNamed(w, memnew(Node2D), "HeldItem");
			} },
	{ "held item replaced by a plain Node",
			[](Worker *w) {
				memdelete(child(w, "HeldItem"));
				addNamed(w, memnew(Node), "HeldItem");
			} },
	{ "agent renamed away", [](Worker *w) { child(w, "NavigationAgent2D")->set_name("Navigator"); } },
	{ "agent swapped for a new one",
			[](Worker *w) {
				child(w, "NavigationAgent2D")->set_name("Old");
				addNamed(w, newAgent(), "NavigationAgent2D");
			} },
	{ "agent freed and replaced",
			[](Worker *w) {
				memdelete(child(w, "NavigationAgent2D"));
				addNamed(w, newAgent(), "NavigationAgent2D");
			} },
	// Outside the tree a rename is reported to nobody; the spares are added, and the children
	// found again, while the worker still walks in it.
	{ "children renamed while the worker is out of the tree",
			[](Worker *w) {
				Node *parent = w->get_parent();
				parent->remove_child(w);
				child(w, "HeldItem")->set_name("Old");
				child(w, "Spare")->set_name("HeldItem");
				child(w, "NavigationAgent2D")->set_name("OldAgent");
				child(w, "SpareAgent")->set_name("NavigationAgent2D");
				parent->add_child(w);
			},
			[](Worker *w) {
				addNamed(w, memnew(Node2D), "Spare");
				addNamed(w, newAgent(), "SpareAgent");
			} },
};

// A worker keeps the children it reads every tick between ticks; whatever is done to them, it
// must act on what get_node_or_null gives at that moment. Each case changes the children of a
// worker that has walked a while, then checks the next ticks against a fresh lookup: without a
// held item or an agent it stands still; with both, its next arrival shows or hides that held
// item, leaves the other candidates as they were, and gives that agent the next destination.
Task childrenAreFoundAnewAfterEachChange(Case &t) {
	Farm farm;
	co_await addFarm(t, openFarm, farm);
	if (!farm.ready) {
		co_return;
	}
	for (const ChildChange &c : childChanges) {
		const std::string name = c.name;
		Worker *worker = farm.add(newWorker(farm.layer, Vector2i(5, 1)));
		co_await t.frames(20);
		if (c.before) {
			c.before(worker);
			co_await t.frames(1);
		}
		c.change(worker);

		Node2D *item = Object::cast_to<Node2D>(child(worker, "HeldItem"));
		NavigationAgent2D *agent = agentOf(worker);
		if (item == nullptr || agent == nullptr) {
			const Vector2 start = worker->get_position();
			co_await t.frames(60);
			t.checkEqual(worker->get_position(), start, name + ": no held item or no agent, the worker stands still");
			memdelete(worker);
			continue;
		}
		// Every other child, its picture set against what the arrival will show.
		const State leg = worker->getState();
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
				drawn->set_visible(!shown);
			}
			NavigationAgent2D *other = Object::cast_to<NavigationAgent2D>(node);
			targets.push_back(other ? other->get_target_position() : Vector2());
		}
		item->set_visible(!shown);
		const Vector2 target = agent->get_target_position();

		bool arrived = false;
		co_await ticksUntil(
				t, [worker, leg] { return worker->getState() != leg; }, arrived);
		if (!t.check(arrived, name + ": an arrival")) {
			co_return;
		}
		t.checkEqual(item->is_visible(), shown, name + ": the arrival shows or hides the held item found now");
		t.check(agent->get_target_position() != target, name + ": the agent found now gets the next destination");
		for (size_t i = 0; i < others.size(); i++) {
			const std::string untouched = name + ": untouched " + text(others[i]->get_name());
			if (Node2D *drawn = Object::cast_to<Node2D>(others[i])) {
				t.checkEqual(drawn->is_visible(), !shown, untouched);
			}
			if (NavigationAgent2D *other = Object::cast_to<NavigationAgent2D>(others[i])) {
				t.checkEqual(other->get_target_position(), targets[i], untouched);
			}
		}
		memdelete(worker);
	}
}

Task engineSeesOneSignalAndNothingElse(Case &t) {
	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	t.checkEqual(db->get_parent_class("Worker"), StringName("CharacterBody2D"), "the parent class");
	const TypedArray<Dictionary> signals = db->class_get_signal_list("Worker", true);
	if (t.checkEqual(int64_t(signals.size()), int64_t(1), "signals")) {
		const Dictionary signal = signals[0];
		t.checkEqual(String(signal["name"]), String("wheatCollected"), "the signal's name");
		t.checkEqual(int64_t(Array(signal["args"]).size()), int64_t(0), "the signal's arguments");
	}
	checkExposedMembers(t, "Worker", {}, {});
	co_return;
}

const CaseEntry cases[] = {
	{ "shuttles between storage and its own field cell", &shuttlesBetweenStorageAndItsOwnFieldCell },
	{ "walks at forty and stands still in the tick it arrives", &walksAtFortyAndStandsStillInTheTickItArrives },
	{ "keeps its field cell until no field is left", &keepsItsFieldCellUntilNoFieldIsLeft },
	{ "every destination draws a cell and two offsets", &everyDestinationDrawsACellAndTwoOffsets },
	{ "the cell is drawn first, then the x offset, then the y", &theCellIsDrawnFirstThenTheXOffsetThenTheY },
	{ "asks reachability only of paths not finished", &askReachabilityOnlyOfPathsNotFinished },
	{ "every destination lies within three pixels of a cell centre",
			&everyDestinationLiesWithinThreePixelsOfACellCentre },
	{ "loses its wheat at an unreachable storage", &losesItsWheatAtAnUnreachableStorage },
	{ "no delivery without a storage destination", &noDeliveryWithoutAStorageDestination },
	{ "a delivery handler may free the worker's parent", &aDeliveryHandlerMayFreeTheWorkersParent },
	{ "a delivery handler cannot free the emitting worker", &aDeliveryHandlerCannotFreeTheEmittingWorker },
	{ "repulsion from reported units", &repulsionFromReportedUnits },
	{ "overlapping workers list each other while they overlap", &overlappingWorkersListEachOtherWhileTheyOverlap },
	{ "neighbour bookkeeping", &neighbourBookkeeping },
	{ "freed neighbours and freed workers are harmless", &freedNeighboursAndFreedWorkersAreHarmless },
	{ "missing or mistyped children", &missingOrMistypedChildren },
	{ "children are found anew after each change", &childrenAreFoundAnewAfterEachChange },
	{ "the engine sees one signal and nothing else", &engineSeesOneSignalAndNothingElse },
};

} // namespace

std::span<const CaseEntry> workerCases() {
	return cases;
}

} // namespace quillmoor::native
