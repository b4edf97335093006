// The engine's side of its classes: what the engine itself reads and drives in them, and the
// bindings' headers leave out. Every engine class befriends OfflineEngine for this.
#pragma once

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>

#include <functional>
#include <type_traits>
#include <vector>

namespace godot {

class OfflineEngine {
public:
	// Registers an engine class, which then declares its own properties, signals and methods
	// in its _bind_methods, as the engine's classes do.
	template <typename T> static void register_class() {
		offline_detail::ClassInfo info;
		info.name = T::get_class_static();
		info.parent_name = T::get_parent_class_static();
		if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
			info.create = []() -> Object * { return memnew(T); };
		}
		info.frame_callbacks = ClassDB::_frame_callbacks<T>();
		if (!offline_detail::register_class(std::move(info))) {
			return;
		}
		if constexpr (!std::is_same_v<T, Object>) {
			if (&T::_bind_methods != &T::parent_type::_bind_methods) {
				T::_bind_methods();
			}
		}
	}

	static const StringName &class_name(const Object *p_object) { return p_object->_get_class_namev(); }

	static const std::string &text(const String &p_string) { return p_string.data; }
	static const std::string &text(const StringName &p_name) { return *p_name.interned; }

	// Sends an engine notification, which classes receive through a protected member.
	static void notify(Object *p_object, int p_what, bool p_reversed = false) {
		p_object->_notificationv(p_what, p_reversed);
	}

	static const std::vector<Node *> &children(const Node *p_node) { return p_node->children; }
	static bool can_process(const Node *p_node, bool p_paused) { return p_node->can_process(p_paused); }
	static void set_tree(Node *p_node, SceneTree *p_tree) { p_node->set_tree(p_tree); }
	// A scene instance's root may be another scene's instance, holding that one's share already.
	static void add_scene_bytes(Node *p_node, int64_t p_bytes) { p_node->scene_bytes += p_bytes; }

	static offline_detail::TreeWorld *world(const SceneTree *p_tree) { return p_tree->world; }
	static void tree_changed(SceneTree *p_tree) { p_tree->nodes_dirty = true; }
	static void run_frame(SceneTree *p_tree, double p_real_seconds) { p_tree->run_frame(p_real_seconds); }
	static void physics_tick(SceneTree *p_tree) { p_tree->physics_tick(); }
	static void process_step(SceneTree *p_tree, double p_real_seconds) { p_tree->process_step(p_real_seconds); }
	static bool quit_requested(const SceneTree *p_tree) { return p_tree->quit_requested; }
	static int32_t exit_code(const SceneTree *p_tree) { return p_tree->exit_code; }
	static int64_t physics_frames(const SceneTree *p_tree) { return p_tree->physics_frames; }
	static double simulated_time(const SceneTree *p_tree) { return p_tree->simulated_time; }
	static size_t timer_count(const SceneTree *p_tree) { return p_tree->timers.size(); }

	static void set_factory(PackedScene *p_scene, std::function<Node *()> p_factory) {
		p_scene->factory = std::move(p_factory);
	}
	static void set_editor_hint(Engine *p_engine, bool p_enabled) { p_engine->editor_hint = p_enabled; }

	// The 2D world's side of its classes.
	static std::vector<uint64_t> &overlaps(Area2D *p_area) { return p_area->overlaps; }
	static std::vector<uint64_t> &detected_by(Area2D *p_area) { return p_area->detected_by; }
	// The shape without a reference taken, for the world's per-tick pass.
	static const Shape2D *shape(const CollisionShape2D *p_node) { return p_node->shape.ptr(); }
	static const auto &cells(const TileMapLayer *p_layer) { return p_layer->cells; }
	static const std::vector<Vector2> &planned_path(NavigationAgent2D *p_agent) { return p_agent->planned_path(); }
	static int64_t reachability_queries(const NavigationAgent2D *p_agent) { return p_agent->reachability_queries; }
	static void set_navigation_polygon(TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords,
			int32_t p_alternative, const Ref<NavigationPolygon> &p_polygon) {
		p_source->set_navigation_polygon(p_atlas_coords, p_alternative, p_polygon);
	}
	static void set_collision_points(TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords,
			int32_t p_alternative, const PackedVector2Array &p_points) {
		p_source->set_collision_points(p_atlas_coords, p_alternative, p_points);
	}
	static bool is_walkable(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative,
			const Vector2 &p_cell_size) {
		return p_source->is_walkable(p_atlas_coords, p_alternative, p_cell_size);
	}
	static bool is_solid(const TileSetAtlasSource *p_source, const Vector2i &p_atlas_coords, int32_t p_alternative) {
		return p_source->is_solid(p_atlas_coords, p_alternative);
	}
};

} // namespace godot
