// What one load shares across its files: the scenes they instance, each read once, and the
// bytes the load has read against the scene budget.
#include "load_session.hpp"

#include <offline/core.hpp>

#include <core/scene_instances.hpp>

#include "project_files.hpp"
#include "scene_reader.hpp"

#include <algorithm>
#include <filesystem>

namespace offline {

namespace scene {

bool LoadSession::resolve(const std::string &p_file_dir, const std::string &p_path, std::string &r_disk_path,
		std::string &r_problem) const {
	return files::project_disk_path(project_dir, p_file_dir, p_path, r_disk_path, r_problem);
}

// The entry pushed here is not popped by this class, so the outermost file counts as being loaded
// for the whole session and a nested scene that names it is refused as a cycle. The bytes are
// added without a budget check.
void LoadSession::begin_file(const std::string &p_disk_path, size_t p_bytes) {
	loading.push_back(files::normalized(p_disk_path));
	bytes_read += int64_t(p_bytes);
}

bool LoadSession::take_read_bytes(size_t p_bytes, const std::string &p_path, std::string &r_problem) {
	bytes_read += int64_t(p_bytes);
	// Living instances shrink what a load may read: with a budget of 100 MiB and 70 MiB in use,
	// the load fails once its total passes 30 MiB. The total is raised before the test and stays
	// raised on failure.
	if (bytes_read > scene_budget() - bytes_in_use()) {
		r_problem = "expected the files of one load and the scenes alive to hold at most " + mebibytes(scene_budget()) +
					", found more at " + p_path;
		return false;
	}
	return true;
}

bool LoadSession::scene_at(const std::string &p_file_dir, const std::string &p_path, text::TextCursor &p_cursor,
		int p_line, LoadedScene &r_scene) {
	std::string file, problem;
	if (!resolve(p_file_dir, p_path, file, problem)) {
		return p_cursor.fail_at(p_line, problem);
	}
	std::string key = files::normalized(file);
	// A file enters the cache only after its read ends, so the cache cannot reveal a cycle; this
	// list can. Without it, a scene that leads back to itself would be read again at each level
	// until the depth limit.
	if (std::find(loading.begin(), loading.end(), key) != loading.end()) {
		return p_cursor.fail_at(
				p_line, "expected a scene that does not instance itself, found " + p_path + " already being loaded");
	}
	auto cached = cache.find(key);
	// A cached scene is exempt from the limit, since it needs no further reader.
	if (cached == cache.end() && loading.size() >= MAX_NESTED_FILES) {
		return p_cursor.fail_at(p_line, "expected scenes instanced at most " + std::to_string(MAX_NESTED_FILES) +
												" files deep, found " + p_path + " deeper");
	}
	if (cached == cache.end()) {
		std::string text;
		switch (files::read_file(file, text)) {
			case files::ReadResult::OK:
				break;
			case files::ReadResult::CANNOT_OPEN:
				return p_cursor.fail_at(
						p_line, "expected a scene file at " + p_path + ", found none (looked for " + file + ")");
			case files::ReadResult::NOT_A_FILE:
				return p_cursor.fail_at(p_line, p_path + ": " + files::not_a_file_message(file));
			case files::ReadResult::TOO_LARGE:
				return p_cursor.fail_at(p_line, p_path + ": " + files::too_large_message());
		}
		if (std::string problem; !take_read_bytes(text.size(), p_path, problem)) {
			return p_cursor.fail_at(p_line, problem);
		}
		loading.push_back(key);
		// The reader receives this session, so nested scenes share its cache, loading list and
		// byte count.
		SceneReader reader(*this, text, file, std::filesystem::path(file).parent_path().string());
		bool ok = reader.read();
		// Popped before the result is looked at, so a failed read leaves the list balanced too.
		loading.pop_back();
		if (!ok) {
			return p_cursor.fail_with(reader.error());
		}
		LoadedScene loaded { make_packed_scene(reader.data, p_path), reader.root_class, reader.data->node_count,
			reader.data->depth, reader.data->instance_bytes };
		cached = cache.emplace(key, std::move(loaded)).first;
	}
	r_scene = cached->second;
	return true;
}

} // namespace scene

} // namespace offline
