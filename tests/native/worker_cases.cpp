// Workers on a small farm: the trip cycle, destinations, deliveries, steering, neighbour
// nothing in the editor is played by the lane's editor group.
#include "farm.hpp"
#include "suites.hpp"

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

bool heldItemVisible(Worker *p_worker) {
	return Object::cast_to<Node2D>(p_worker->get_node_or_null(NodePath("HeldItem")))->is_visible();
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
};

} // namespace

std::span<const CaseEntry> workerCases() {
	return cases;
}

} // namespace quillmoor::native
