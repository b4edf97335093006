// Reading a scene file: the file a load starts from, on disk or in memory, and the PackedScene
// it becomes.
#include <readers/scene_files.hpp>

#include <offline/text.hpp>

#include "load_session.hpp"
#include "project_files.hpp"
#include "scene_reader.hpp"

namespace offline {

namespace {

// p_file is on disk and p_text its contents; p_resource_path is the path the scene goes by.
scene::SceneFile read_scene(const std::string &p_text, const std::string &p_file, const std::string &p_project_dir,
		const std::string &p_resource_path) {
	scene::LoadSession session(p_project_dir);
	session.begin_file(p_file, p_text.size());
	scene::SceneReader reader(session, p_text, p_file, files::parent_dir(p_file));
	scene::SceneFile result;
	if (!reader.read()) {
		result.error = reader.error();
		return result;
	}
	result.scene = scene::make_packed_scene(reader.data, p_resource_path);
	return result;
}

// A disk path is the caller's to choose; a res:// path must stay inside the project.
scene::SceneFile load_file(const std::string &p_path, const std::string &p_project_dir) {
	bool resource_path = files::is_resource_path(p_path);
	std::string project_dir = p_project_dir;
	if (project_dir.empty()) {
		project_dir = resource_path ? "." : files::parent_dir(p_path);
	}
	std::string file = p_path;
	std::string problem;
	if (resource_path && !files::project_disk_path(project_dir, "", p_path, file, problem)) {
		return scene::SceneFile { {}, problem };
	}
	std::string text;
	switch (files::read_file(file, text)) {
		case files::ReadResult::OK:
			break;
		case files::ReadResult::CANNOT_OPEN:
			return scene::SceneFile { {}, file + ": cannot open the file" };
		case files::ReadResult::NOT_A_FILE:
			return scene::SceneFile { {}, file + ": " + files::not_a_file_message(file) };
		case files::ReadResult::TOO_LARGE:
			return scene::SceneFile { {}, file + ": " + files::too_large_message() };
	}
	return read_scene(text, file, project_dir, resource_path ? p_path : file);
}

// Names and text from the files reach the error line; a terminal must not act on them.
scene::SceneFile printable(scene::SceneFile p_result) {
	p_result.error = offline::printable(p_result.error);
	return p_result;
}

} // namespace

namespace scene {

SceneFile read_scene_file(const std::string &p_path, const std::string &p_project_dir) {
	return printable(load_file(p_path, p_project_dir));
}

SceneFile read_scene_text(const std::string &p_text, const std::string &p_file_name, const std::string &p_project_dir) {
	std::string project_dir = p_project_dir.empty() ? files::parent_dir(p_file_name) : p_project_dir;
	return printable(read_scene(p_text, p_file_name, project_dir, p_file_name));
}

} // namespace scene

} // namespace offline
