// What one load shares across the files it reads: the project folder, the scenes read so far
// and the files being read, so that a scene is read once and never instances itself.
#pragma once

#include "text_cursor.hpp"

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <map>
#include <string>
#include <vector>

namespace offline::scene {

// A scene file as the other files of the same load see it.
struct LoadedScene {
	godot::Ref<godot::PackedScene> scene;
	godot::StringName root_class;
	int64_t node_count = 0;
	int depth = 0;
	int64_t instance_bytes = 0;
};

class LoadSession {
public:
	// Scene files instancing one another deeper than this are refused: each level is read by
	// a reader of its own on the stack.
	static constexpr size_t MAX_NESTED_FILES = 256;

	explicit LoadSession(std::string p_project_dir) : project_dir(std::move(p_project_dir)) {}

	// Where p_path, as a file in p_file_dir names it, lies on disk; false with r_problem set
	// when it leads outside the project folder.
	bool resolve(const std::string &p_file_dir, const std::string &p_path, std::string &r_disk_path,
			std::string &r_problem) const;

	// The scene p_path names, read on first use. A problem fails p_cursor: at p_line for one
	// of the naming file's, with the other file's own error line for one inside it.
	bool scene_at(const std::string &p_file_dir, const std::string &p_path, text::TextCursor &p_cursor, int p_line,
			LoadedScene &r_scene);

	// The outermost file, already read by the caller.
	void begin_file(const std::string &p_disk_path, size_t p_bytes);

	// Counts p_bytes more read by this load; false with r_problem set when the load would take
	// the scene budget past its end.
	bool take_read_bytes(size_t p_bytes, const std::string &p_path, std::string &r_problem);

private:
	std::string project_dir;
	std::map<std::string, LoadedScene> cache; // by normalized disk path
	std::vector<std::string> loading;		  // disk paths being read, outermost first
	int64_t bytes_read = 0;					  // every file read, each time it is read
};

} // namespace offline::scene
