// The text scene reader: turns a .tscn file, in the subset of the format the demo project uses,
// into a PackedScene whose instantiate() builds a fresh copy of the scene each call.
//
// What it reads: the [gd_scene] header (format 3 or 4); [ext_resource] entries of type
// PackedScene (loaded recursively) and Texture2D; [sub_resource] entries of any resource class
// the engine knows, with their properties; and [node] entries with their properties,
// node_paths and instanced scenes. Values: int, float, bool, null, strings, Vector2, Vector2i,
// Rect2, Color, NodePath, ExtResource, SubResource, the packed arrays, Array[T]([...]) and
// plain arrays.
//
// Resources are created once, at load, and shared by every instance, as the engine shares
// them. Everything that can be checked before instantiate() is checked at load: sections,
// classes, parents, names, resource ids, each value's type against the property's declared
// type, and that the object takes the value (tried on a throw-away instance of the node's
// class; an extension property's setter is left to judge its value when the scene is
// instantiated). A file that fails gets one error line, "FILE:LINE: expected ..., found ...",
// and no scene. A node_paths path that leads to no node can only show in instantiate(): it is
// reported as an engine error and the property stays unset, as in the engine.
#pragma once

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <string>

namespace offline {

struct SceneLoadResult {
	godot::Ref<godot::PackedScene> scene;
	std::string error;

	bool ok() const { return scene.is_valid(); }
};

// p_path is "res://..." (inside p_project_dir) or a path on disk. res:// paths inside the
// file resolve against p_project_dir; when that is empty, against the directory of p_path.
SceneLoadResult load_scene(const std::string &p_path, const std::string &p_project_dir);

// The same for text already in memory; p_file_name is what errors name.
SceneLoadResult load_scene_text(
		const std::string &p_text, const std::string &p_file_name, const std::string &p_project_dir);

} // namespace offline
