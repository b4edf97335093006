#include "worker.hpp"

#include "../editor_guard.hpp"
#include "../lifetime_callable.hpp"
#include "../members.hpp"
#include "../prefetch.hpp"

#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cmath>

using namespace godot;

namespace quillmoor {

void Worker::_bind_methods() {
	QUILLMOOR_REQUIRE_CLASS(Worker);
	ClassDB::add_signal(get_class_static(), MethodInfo(wheatCollectedSignal()));
}

String Worker::_to_string() const {
	return engineNodeText(*this);
}

const StringName &Worker::wheatCollectedSignal() {
	static const StringName name("wheatCollected");
	return name;
}

Vector2i Worker::targetTileMapCoords(State p_state) {
	return p_state == State::storage ? storageTile : fieldTile;
}

// The bindings give each engine object one wrapper, made for the most derived class they know,
// so the wrapper's own type tells whether the node is a T. cast_to would ask the engine three
// times (class tag, cast, binding).
template <typename T> static T *childOfClass(const Node *p_owner, const NodePath &p_path) {
	return dynamic_cast<T *>(p_owner->get_node_or_null(p_path));
}

// A one-name path finds the child of that name. What it finds changes only when a child is
// added, removed or moved (a freed child leaves its parent first), which the worker hears as
// NOTIFICATION_CHILD_ORDER_CHANGED inside the tree and out of it, or when a child is renamed,
// which only that child's `renamed` reports, and only inside the tree. So a child is kept while
// the worker is inside the tree, and each kept child reports its renames; a missing or mistyped
// one is never kept, as a rename of any other child could put a new one at the path.
//
// Notifications, not the worker's own signals (child_order_changed, tree_exiting): the engine
// emits those on a worker that is being freed, and a connection there would make that nested
// emission clear the engine's note that the worker was freed while emitting, and with it the
// engine's error message.
template <typename T> T *Worker::keptChild(T *&p_kept, const NodePath &p_path) {
	if (p_kept != nullptr) {
		return p_kept;
	}
	T *found = childOfClass<T>(this, p_path);
	if (found != nullptr && keepingChildren) {
		static const StringName renamed("renamed");
		const Callable forget = callable_mp(this, &Worker::forgetChildren);
		if (!found->is_connected(renamed, forget)) {
			found->connect(renamed, forget, 0);
		}
		p_kept = found;
	}
	return found;
}

void Worker::forgetChildren() {
	keptAgent = nullptr;
	keptHeldItem = nullptr;
}

void Worker::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_CHILD_ORDER_CHANGED:
			forgetChildren();
			break;
		case NOTIFICATION_ENTER_TREE:
		case NOTIFICATION_EXIT_TREE:
			forgetChildren();
			keepingChildren = p_what == NOTIFICATION_ENTER_TREE;
			break;
		default:
			break;
	}
}

// The paths are built once.
NavigationAgent2D *Worker::navigationAgent() {
	static const NodePath path("NavigationAgent2D");
	return keptChild(keptAgent, path);
}

Area2D *Worker::avoidanceArea() const {
	static const NodePath path("Area2D");
	return childOfClass<Area2D>(this, path);
}

Node2D *Worker::heldItem() {
	static const NodePath path("HeldItem");
	return keptChild(keptHeldItem, path);
}

Lifetime::Ticket NearbyUnit::lifetimeOf(const Node2D *p_unit) {
	const Worker *worker = dynamic_cast<const Worker *>(p_unit);
	return worker ? worker->lifetime.ticket() : Lifetime::Ticket();
}

void Worker::_ready() {
	if (!overridesEnabled()) {
		return;
	}
	if (Area2D *area = avoidanceArea()) {
		area->connect(
				"area_entered", LifetimeCallable<Worker>::make(this, lifetime.ticket(), &Worker::onAreaEntered), 0);
	}
	if (Area2D *area = avoidanceArea()) {
		area->connect("area_exited", LifetimeCallable<Worker>::make(this, lifetime.ticket(), &Worker::onAreaExited), 0);
	}
	updateNavPath();
}

// Storage cells are drawn anew for every trip; the field cell once, then kept. The pick is
// made on every call that finds cells, so the random sequence does not depend on the state.
void Worker::updateNavPath() {
	legHasDestination = false;
	TileMapLayer *layer = tilemap.get();
	if (layer == nullptr) {
		return;
	}
	NavigationAgent2D *agent = navigationAgent();
	if (agent == nullptr) {
		return;
	}
	const TypedArray<Vector2i> targets = layer->get_used_cells_by_id(-1, targetTileMapCoords(state), -1);
	if (targets.is_empty()) {
		return;
	}
	Vector2i mapPos = targets.pick_random();
	if (state == State::target) {
		if (farmTarget) {
			mapPos = *farmTarget;
		} else {
			farmTarget = mapPos;
		}
	}
	const Vector2 pos = layer->to_global(layer->map_to_local(mapPos));
	constexpr double offsetV = 3.0;
	const real_t offsetX = real_t(UtilityFunctions::randf_range(-offsetV, offsetV)); // x is drawn first
	const real_t offsetY = real_t(UtilityFunctions::randf_range(-offsetV, offsetV));
	agent->set_target_position(pos + Vector2(offsetX, offsetY));
	legHasDestination = true;
}

void Worker::_physics_process(double p_delta) {
	(void)p_delta; // move_and_slide applies the tick itself
	if (!overridesEnabled()) {
		return;
	}
	if (heldItem() == nullptr) {
		return;
	}
	NavigationAgent2D *agent = navigationAgent();
	if (agent == nullptr) {
		return;
	}
	prefetchTick(agent);
	// Reachability is asked only of a path that is not finished yet. The agent's queries may emit
	// its signals (navigation_finished, waypoint_reached, ...).
	const Lifetime::Ticket self = lifetime.ticket();
	bool arrived = agent->is_navigation_finished();
	if (!self.alive()) {
		return;
	}
	if (!arrived) {
		arrived = !agent->is_target_reachable();
		if (!self.alive()) {
			return;
		}
	}
	if (arrived) {
		handleArrival(agent, self);
	} else {
		walk(agent, self);
	}
}

// The tick's first engine call goes through the agent's wrapper, and the repulsion reads the
// neighbour list; both sit wherever the heap put them, apart from the worker. Asked for at once,
// their cache misses overlap with each other and with the agent's queries.
void Worker::prefetchTick(const NavigationAgent2D *p_agent) const {
	prefetch(&p_agent->_owner);
	constexpr uintptr_t line = 64;
	const auto first = reinterpret_cast<uintptr_t>(nearbyUnits.data());
	const uintptr_t end = first + nearbyUnits.size() * sizeof(NearbyUnit);
	for (uintptr_t at = first & ~(line - 1); at < end; at += line) {
		prefetch(reinterpret_cast<const void *>(at));
	}
}

// A worker does not move in the tick it arrives.
void Worker::handleArrival(NavigationAgent2D *p_agent, Lifetime::Ticket p_self) {
	if (state == State::storage) {
		// Wheat counts as delivered only where a path to storage really ended: not at an
		// unreachable target, and not on a leg that found no storage cell to go to.
		if (hasWheat) {
			const bool pathEnded = p_agent->is_navigation_finished();
			if (!p_self.alive()) {
				return;
			}
			if (pathEnded && legHasDestination) {
				emit_signal(wheatCollectedSignal());
				if (!p_self.alive()) {
					return;
				}
			}
		}
		hasWheat = false;
	} else {
		hasWheat = true;
	}
	// Showing or hiding emits visibility_changed, whose handlers may free the worker too.
	if (Node2D *item = heldItem()) {
		item->set_visible(hasWheat);
		if (!p_self.alive()) {
			return;
		}
	}
	state = state == State::storage ? State::target : State::storage;
	updateNavPath();
}

// Vector2::normalized() as the bindings compute it, operation for operation, so that it comes
// out the same to the bit; they keep it out of line, and it runs twice a tick.
static Vector2 normalized(Vector2 p_vector) {
	const real_t lengthSquared = p_vector.x * p_vector.x + p_vector.y * p_vector.y;
	if (lengthSquared != 0) {
		const real_t length = std::sqrt(lengthSquared);
		p_vector.x /= length;
		p_vector.y /= length;
	}
	return p_vector;
}

void Worker::walk(NavigationAgent2D *p_agent, Lifetime::Ticket p_self) {
	const Vector2 nextPos = p_agent->get_next_path_position(); // may emit the agent's signals
	if (!p_self.alive()) {
		return;
	}
	// Nothing runs between the two uses of the worker's position, so one read serves both.
	const Vector2 position = get_global_position();
	Vector2 direction = normalized(nextPos - position);
	direction = normalized(direction + getRepulsionVector(position));
	set_velocity(direction * real_t(speed));
	move_and_slide();
}

// Each unit pushes with length 2/d away from itself; entries whose node is gone are dropped
// first. Each position read goes through the unit's wrapper, spread over the heap with the
// units themselves: the first pass asks the memory for every wrapper it keeps, so that their
// misses overlap instead of coming one per read. The reads call no user code, so nothing can
// be freed between the passes.
Vector2 Worker::getRepulsionVector(Vector2 p_position) {
	size_t kept = 0;
	for (const NearbyUnit &entry : nearbyUnits) {
		if (const Node2D *unit = entry.getAlive()) {
			prefetch(&unit->_owner);
			nearbyUnits[kept++] = entry;
		}
	}
	nearbyUnits.erase(nearbyUnits.begin() + std::ptrdiff_t(kept), nearbyUnits.end());
	// The sum works as Vector2's length(), normalized() and += do, operation for operation, so
	// that it comes out the same to the bit; the bindings keep those out of line, and
	// length() and normalized() would each take the same square root.
	real_t sumX = 0;
	real_t sumY = 0;
	for (const NearbyUnit &entry : nearbyUnits) {
		const Vector2 diff = p_position - entry.unchecked()->get_global_position();
		const real_t length = std::sqrt(diff.x * diff.x + diff.y * diff.y);
		const double distance = length;
		if (distance > 0.0) {
			const real_t awayX = diff.x / length;
			const real_t awayY = diff.y / length;
			sumX += real_t(awayX / distance);
			sumY += real_t(awayY / distance);
		}
	}
	return Vector2(sumX, sumY) * real_t(2);
}

NearbyUnit::NearbyUnit(Node2D *p_unit) : NodeRef<Node2D>(p_unit, lifetimeOf(p_unit)) {}

// The unit an area value stands for: the live area's parent, when that is a Node2D.
// The bindings give each engine object the wrapper of its own class (of the nearest class they
// know, for another extension's), so the wrapper's C++ type answers what Object::cast_to would
// ask the engine, and takes no binding again.
static Node2D *unitOfArea(const Variant &p_area) {
	const Area2D *area = dynamic_cast<const Area2D *>(liveObject(p_area));
	return area ? dynamic_cast<Node2D *>(area->get_parent()) : nullptr;
}

void Worker::onAreaEntered(const Variant &p_area) {
	if (Node2D *unit = unitOfArea(p_area)) {
		nearbyUnits.push_back(unit);
	}
}

// The unit is the area's parent now, when it leaves, whichever parent it entered with.
void Worker::onAreaExited(const Variant &p_area) {
	const Node2D *unit = unitOfArea(p_area);
	if (unit == nullptr) {
		return;
	}
	const uint64_t id = unit->get_instance_id();
	std::erase_if(nearbyUnits, [id](const NearbyUnit &entry) { return entry.instanceId() == id; });
}

} // namespace quillmoor
