// Loading a scene as a test or a tool asks: the engine started, then the readers' work.
#include <offline/harness.hpp>
#include <offline/scene_loader.hpp>

#include <readers/scene_files.hpp>

namespace offline {

namespace {

SceneLoadResult result_of(scene::SceneFile p_file) {
	return SceneLoadResult { std::move(p_file.scene), std::move(p_file.error) };
}

} // namespace

SceneLoadResult load_scene(const std::string &p_path, const std::string &p_project_dir) {
	start_engine();
	return result_of(scene::read_scene_file(p_path, p_project_dir));
}

SceneLoadResult load_scene_text(
		const std::string &p_text, const std::string &p_file_name, const std::string &p_project_dir) {
	start_engine();
	return result_of(scene::read_scene_text(p_text, p_file_name, p_project_dir));
}

} // namespace offline
