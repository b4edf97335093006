#include "worker.hpp"

#include "../editor_guard.hpp"
#include "../members.hpp"

#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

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
// times (class tag, cast, binding), and these lookups run twice a tick for every worker.
template <typename T> static T *childOfClass(const Node *p_owner, const NodePath &p_path) {
	return dynamic_cast<T *>(p_owner->get_node_or_null(p_path));
}

// The paths are built once; the nodes are looked up anew on every access.
NavigationAgent2D *Worker::navigationAgent() const {
	static const NodePath path("NavigationAgent2D");
	return childOfClass<NavigationAgent2D>(this, path);
}

Area2D *Worker::avoidanceArea() const {
	static const NodePath path("Area2D");
	return childOfClass<Area2D>(this, path);
}

Node2D *Worker::heldItem() const {
	static const NodePath path("HeldItem");
	return childOfClass<Node2D>(this, path);
}

void Worker::_ready() {
	if (!overridesEnabled()) {
		return;
	}
	if (Area2D *area = avoidanceArea()) {
		area->connect("area_entered", callable_mp(this, &Worker::onAreaEntered), 0);
	}
	if (Area2D *area = avoidanceArea()) {
		area->connect("area_exited", callable_mp(this, &Worker::onAreaExited), 0);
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
	// Reachability is asked only of a path that is not finished yet. The agent's queries may emit
	// its signals (navigation_finished, waypoint_reached, ...).
	const NodeRef<Worker> self(this);
	bool arrived = agent->is_navigation_finished();
	if (!self.exists()) {
		return;
	}
	if (!arrived) {
		arrived = !agent->is_target_reachable();
		if (!self.exists()) {
			return;
		}
	}
	if (arrived) {
		handleArrival(agent, self);
	} else {
		walk(agent, self);
	}
}

// A worker does not move in the tick it arrives.
void Worker::handleArrival(NavigationAgent2D *p_agent, const NodeRef<Worker> &p_self) {
	if (state == State::storage) {
		// Wheat counts as delivered only where a path to storage really ended: not at an
		// unreachable target, and not on a leg that found no storage cell to go to.
		if (hasWheat) {
			const bool pathEnded = p_agent->is_navigation_finished();
			if (!p_self.exists()) {
				return;
			}
			if (pathEnded && legHasDestination) {
				emit_signal(wheatCollectedSignal());
				if (!p_self.exists()) {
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
		if (!p_self.exists()) {
			return;
		}
	}
	state = state == State::storage ? State::target : State::storage;
	updateNavPath();
}

void Worker::walk(NavigationAgent2D *p_agent, const NodeRef<Worker> &p_self) {
	const Vector2 nextPos = p_agent->get_next_path_position(); // may emit the agent's signals
	if (!p_self.exists()) {
		return;
	}
	Vector2 direction = (nextPos - get_global_position()).normalized();
	direction = (direction + getRepulsionVector()).normalized();
	set_velocity(direction * real_t(speed));
	move_and_slide();
}

// Each unit pushes with length 2/d away from itself; entries whose node is gone are dropped.
Vector2 Worker::getRepulsionVector() {
	const Vector2 position = get_global_position();
	Vector2 repulsion;
	size_t kept = 0;
	for (const NodeRef<Node2D> &entry : nearbyUnits) {
		const Node2D *unit = entry.getAlive();
		if (unit == nullptr) {
			continue;
		}
		nearbyUnits[kept++] = entry;
		const Vector2 diff = position - unit->get_global_position();
		const double distance = diff.length();
		if (distance > 0.0) {
			const Vector2 away = diff.normalized();
			repulsion += Vector2(real_t(away.x / distance), real_t(away.y / distance));
		}
	}
	nearbyUnits.resize(kept);
	return repulsion * real_t(2);
}

// The unit an area value stands for: the live area's parent, when that is a Node2D.
static Node2D *unitOfArea(const Variant &p_area) {
	const Area2D *area = Object::cast_to<Area2D>(liveObject(p_area));
	return area ? Object::cast_to<Node2D>(area->get_parent()) : nullptr;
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
	std::erase_if(nearbyUnits, [id](const NodeRef<Node2D> &entry) { return entry.instanceId() == id; });
}

} // namespace quillmoor
