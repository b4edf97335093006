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

#include <core/engine_access.hpp>
#include <core/engine_internal.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace godot::offline_detail {

namespace {

std::mutex types_mutex;
bool core_registered = false;	  // guarded by types_mutex
std::vector<void (*)()> added_types; // guarded by types_mutex

} // namespace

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

void register_engine_classes() {
	std::lock_guard<std::mutex> lock(types_mutex);
	if (core_registered) {
		return;
	}
	core_registered = true;
	{
		OfflineEngine::register_class<Object>();
		OfflineEngine::register_class<RefCounted>();
		OfflineEngine::register_class<Resource>();
		OfflineEngine::register_class<Node>();
		OfflineEngine::register_class<CanvasItem>();
		OfflineEngine::register_class<Node2D>();
		OfflineEngine::register_class<CanvasLayer>();
		OfflineEngine::register_class<Control>();
		OfflineEngine::register_class<Label>();
		OfflineEngine::register_class<Viewport>();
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
		OfflineEngine::register_class<InputEventKey>();
		OfflineEngine::register_class<PackedScene>();
		OfflineEngine::register_class<Texture>();
		OfflineEngine::register_class<Texture2D>();
		OfflineEngine::register_class<Sprite2D>();
	}
	for (void (*add)() : added_types) {
		add();
	}
}

} // namespace godot::offline_detail
