// A farm hand: walks the tile map between its wheat field and storage, steers away from the
// units around it, shows what it carries, and reports each delivery.
#pragma once

#include "../instance_binding.hpp"
#include "../lifetime.hpp"
#include "../node_ref.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector2i.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmoor {

// An entry of a worker's nearbyUnits. A unit that is itself a Worker comes with its lifetime
// ticket, so the per-tick check that it still exists needs no call into the engine.
class NearbyUnit : public NodeRef<godot::Node2D> {
public:
	NearbyUnit(godot::Node2D *p_unit);

private:
	static Lifetime::Ticket lifetimeOf(const godot::Node2D *p_unit);
};

class Worker : public godot::CharacterBody2D {
	GDCLASS(Worker, godot::CharacterBody2D)

private:
	// What every tick reads comes first, beside the wrapper's own fields, which the engine's
	// call of _physics_process has just brought into the cache.
	std::vector<NearbyUnit> nearbyUnits; // a unit stands once per reported entry
	godot::Node2D *keptHeldItem = nullptr;
	godot::NavigationAgent2D *keptAgent = nullptr;
	Lifetime lifetime;

public:
	Worker() { keepInstanceBinding(this); }

	// Which kind of cell the worker is heading for.
	enum class State {
		storage,
		target, // the wheat field
	};
	// The atlas tiles, from any source, that mark storage cells and wheat-field cells.
	static inline const godot::Vector2i storageTile { 3, 1 };
	static inline const godot::Vector2i fieldTile { 3, 2 };
	// The atlas coordinates of the tile that marks the cells of a state.
	static godot::Vector2i targetTileMapCoords(State p_state);

	static constexpr int64_t speed = 40; // pixels per second while walking

	// Set by whoever creates the worker, before it enters the tree.
	NodeRef<godot::TileMapLayer> tilemap;

	static const godot::StringName &wheatCollectedSignal();

	State getState() const { return state; }
	bool getHasWheat() const { return hasWheat; }
	std::optional<godot::Vector2i> getFarmTarget() const { return farmTarget; }
	const std::vector<NearbyUnit> &getNearbyUnits() const { return nearbyUnits; }

	void _ready() override;
	void _physics_process(double p_delta) override;

	// Reached only through the avoidance area's signals, which hold the worker weakly. The area
	// comes as a plain value: an earlier handler of the same emission may have freed it (with its
	// worker), and a freed or foreign value is ignored.
	void onAreaEntered(const godot::Variant &p_area);
	void onAreaExited(const godot::Variant &p_area);

protected:
	static void _bind_methods();
	godot::String _to_string() const; // as the engine prints its own nodes
	void _notification(int p_what);

private:
	friend class NearbyUnit;

	State state = State::storage;
	bool hasWheat = false;
	std::optional<godot::Vector2i> farmTarget; // chosen on the first trip to a field, then kept
	// Whether the last updateNavPath gave the agent a destination for the current leg. Without
	// one the agent still reports the previous leg's path as finished, and that is no delivery.
	bool legHasDestination = false;

	// The children by name; a node of another class counts as missing. The two read on every
	// tick are kept between reads (keptHeldItem, keptAgent), while nothing has happened that
	// could change what get_node_or_null would find: see keptChild.
	godot::NavigationAgent2D *navigationAgent();
	godot::Area2D *avoidanceArea() const;
	godot::Node2D *heldItem();

	bool keepingChildren = false; // inside the tree, where a child's rename is reported
	template <typename T> T *keptChild(T *&p_kept, const godot::NodePath &p_path);
	void forgetChildren();

	void prefetchTick(const godot::NavigationAgent2D *p_agent) const;
	void updateNavPath();
	// p_self is the worker's own lifetime, held by the caller: emissions and some engine calls
	// run user code, which may free the worker (with a node that holds it, say), and after one
	// the worker goes on only if p_self is still alive.
	void handleArrival(godot::NavigationAgent2D *p_agent, Lifetime::Ticket p_self);
	void walk(godot::NavigationAgent2D *p_agent, Lifetime::Ticket p_self);
	godot::Vector2 getRepulsionVector(godot::Vector2 p_position);
};

} // namespace quillmoor
