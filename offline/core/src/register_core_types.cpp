// The core's classes, registered once in this order; each declares its own members. The types
// of the other parts follow, each set once, in the order they are added.
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_registration.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace godot::offline_detail {

namespace {

// Held while registration functions run, so such a function must not call add_engine_types or
// register_engine_classes: either would lock this non-recursive mutex a second time on the same
// thread.
std::mutex types_mutex;
bool core_registered = false;		 // guarded by types_mutex
std::vector<void (*)()> added_types; // guarded by types_mutex

} // namespace

// Works before or after the core is registered: an early function waits in added_types for
// register_engine_classes, a late one runs at once. The function pointer is its identity, so
// adding the same one twice has no further effect.
void add_engine_types(void (*p_register)()) {
	std::lock_guard<std::mutex> lock(types_mutex);
	if (std::find(added_types.begin(), added_types.end(), p_register) != added_types.end()) {
		return;
	}
	added_types.push_back(p_register);
	if (core_registered) {
		p_register();
	}
}

// Later calls return at the flag, so each SceneTree constructor can call this freely.
void register_engine_classes() {
	std::lock_guard<std::mutex> lock(types_mutex);
	if (core_registered) {
		return;
	}
	// Can be set ahead of the work because the lock is held to the end: another thread sees the
	// flag only once the registration below has finished.
	core_registered = true;
	{
		// Base classes come before those derived from them, as with Object, RefCounted, Resource
		// or CanvasItem, Node2D, Sprite2D. A new class belongs below its base.
		ClassRegistration::register_class<Object>();
		ClassRegistration::register_class<RefCounted>();
		ClassRegistration::register_class<Resource>();
		ClassRegistration::register_class<Node>();
		ClassRegistration::register_class<CanvasItem>();
		ClassRegistration::register_class<Node2D>();
		ClassRegistration::register_class<CanvasLayer>();
		ClassRegistration::register_class<Control>();
		ClassRegistration::register_class<Label>();
		ClassRegistration::register_class<Viewport>();
		ClassRegistration::register_class<Window>();
		ClassRegistration::register_class<MainLoop>();
		ClassRegistration::register_class<SceneTree>();
		ClassRegistration::register_class<SceneTreeTimer>();
		ClassRegistration::register_class<Engine>();
		ClassRegistration::register_class<ClassDBSingleton>();
		ClassRegistration::register_class<InputEvent>();
		ClassRegistration::register_class<InputEventAction>();
		ClassRegistration::register_class<InputEventFromWindow>();
		ClassRegistration::register_class<InputEventWithModifiers>();
		ClassRegistration::register_class<InputEventKey>();
		ClassRegistration::register_class<PackedScene>();
		ClassRegistration::register_class<Texture>();
		ClassRegistration::register_class<Texture2D>();
		ClassRegistration::register_class<Sprite2D>();
	}
	// Added types run after the whole core list, so they can build on any class in it.
	for (void (*add)() : added_types) {
		add();
	}
}

} // namespace godot::offline_detail
