// The readers' side of loading a scene: a .tscn file, on disk or in memory, as a PackedScene or
// the one error line that says why not. The engine's classes must be registered first.
#pragma once

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <string>

namespace offline::scene {

struct SceneFile {
	godot::Ref<godot::PackedScene> scene;
	std::string error; // with control characters shown as escapes
};

// p_path is "res://..." (inside p_project_dir) or a path on disk; res:// paths inside the file
// resolve against p_project_dir, or against the directory of p_path when that is empty.
SceneFile read_scene_file(const std::string &p_path, const std::string &p_project_dir);
// The same for text already in memory; p_file_name is what errors name.
SceneFile read_scene_text(const std::string &p_text, const std::string &p_file_name, const std::string &p_project_dir);

} // namespace offline::scene
