// The engine's classes, registered once in this order; each declares its own members.
#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine_internal.hpp"

#include "engine_access.hpp"
#include <mutex>

namespace godot::offline_detail {

// A class has to come after its base, because ClassDB::_register_class refuses a parent it does
// not know. Place a new class below its base when adding one.
void register_engine_classes() {
	static std::once_flag once;
	// Concurrent first callers wait until the list is done, so none sees a half-filled table.
	// Nothing called from inside may come back to this function, for instance through
	// Engine::get_singleton(), since re-entering call_once on the same flag never finishes.
	std::call_once(once, [] {
		// Object is the root that the other classes lead back to, so it goes first.
		OfflineEngine::register_class<Object>();
		OfflineEngine::register_class<RefCounted>();
		OfflineEngine::register_class<Resource>();
		// Node opens the scene branch: CanvasItem, Node2D and Control, and later the 2D bodies,
		// build on it.
		OfflineEngine::register_class<Node>();
		OfflineEngine::register_class<CanvasItem>();
		OfflineEngine::register_class<Node2D>();
		OfflineEngine::register_class<CanvasLayer>();
		OfflineEngine::register_class<Control>();
		OfflineEngine::register_class<Label>();
		OfflineEngine::register_class<Viewport>();
		// Window derives from Viewport, so these two cannot change places.
		OfflineEngine::register_class<Window>();
		OfflineEngine::register_class<MainLoop>();
		OfflineEngine::register_class<SceneTree>();
		OfflineEngine::register_class<SceneTreeTimer>();
		OfflineEngine::register_class<Engine>();
		OfflineEngine::register_class<ClassDBSingleton>();
		OfflineEngine::register_class<InputEvent>();
		OfflineEngine::register_class<InputEventAction>();
		OfflineEngine::register_class<InputEventFromWindow>();
		OfflineEngine::register_class<InputEventWithModifiers>();
		// The key event sits at the end of a chain: InputEvent, InputEventFromWindow,
		// InputEventWithModifiers, InputEventKey.
		OfflineEngine::register_class<InputEventKey>();
		OfflineEngine::register_class<PackedScene>();
		OfflineEngine::register_class<Texture>();
		OfflineEngine::register_class<Texture2D>();
		OfflineEngine::register_class<Sprite2D>();
		// The 2D world: bodies, areas and shapes, tiles, navigation.
		OfflineEngine::register_class<CollisionObject2D>();
		// Sits between CollisionObject2D and CharacterBody2D, while Area2D derives from
		// CollisionObject2D directly.
		OfflineEngine::register_class<PhysicsBody2D>();
		OfflineEngine::register_class<CharacterBody2D>();
		OfflineEngine::register_class<Area2D>();
		OfflineEngine::register_class<Shape2D>();
		OfflineEngine::register_class<CircleShape2D>();
		OfflineEngine::register_class<CollisionShape2D>();
		OfflineEngine::register_class<NavigationPolygon>();
		OfflineEngine::register_class<TileSetSource>();
		// An atlas source is a TileSetSource, which is why that base is registered just before it.
		OfflineEngine::register_class<TileSetAtlasSource>();
		OfflineEngine::register_class<TileSet>();
		OfflineEngine::register_class<TileMapLayer>();
		OfflineEngine::register_class<NavigationAgent2D>();
	});
}

} // namespace godot::offline_detail
