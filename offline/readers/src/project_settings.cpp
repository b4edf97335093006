// project.godot is an INI-like file: [section] lines, then key=value lines. Only the keys a
// run needs are read; the rest is left alone, as other engine versions may add to it.
#include <offline/project_settings.hpp>
#include <offline/text.hpp>

#include "project_files.hpp"
#include "text_cursor.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace offline {

namespace {

std::string unquoted(const std::string &p_value) {
	if (p_value.size() >= 2 && p_value.front() == '"' && p_value.back() == '"') {
		return p_value.substr(1, p_value.size() - 2);
	}
	return p_value;
}

// Lines ended by "\n", "\r\n" or a lone "\r": the engine reads each kind.
std::vector<std::string> lines_of(const std::string &p_text) {
	std::vector<std::string> lines;
	std::string line;
	for (size_t i = 0; i < p_text.size(); i++) {
		const char c = p_text[i];
		if (c != '\n' && c != '\r') {
			line += c;
			continue;
		}
		if (c == '\r' && i + 1 < p_text.size() && p_text[i + 1] == '\n') {
			i++;
		}
		lines.push_back(std::move(line));
		line.clear();
	}
	if (!line.empty()) {
		lines.push_back(std::move(line));
	}
	return lines;
}

bool read_settings(
		const std::string &p_text, const std::string &p_file_name, ProjectSettings &r_settings, std::string &r_error) {
	std::string section;
	int number = 0;
	for (const std::string &line : lines_of(p_text)) {
		number++;
		if (line.empty() || line[0] == ';') {
			continue;
		}
		if (line[0] == '[') {
			const size_t close = line.find(']');
			if (close == std::string::npos) {
				r_error = p_file_name + ":" + std::to_string(number) + ": expected ']' to close the section header " +
						  line + ", found end of line";
				return false;
			}
			section = line.substr(1, close - 1);
			continue;
		}
		size_t equals = line.find('=');
		if (equals == std::string::npos) {
			continue;
		}
		std::string key = section + "/" + line.substr(0, equals);
		std::string value = line.substr(equals + 1);
		if (key == "application/run/main_scene") {
			r_settings.main_scene = unquoted(value);
		} else if (key == "physics/common/physics_ticks_per_second") {
			r_settings.physics_ticks_per_second = int32_t(std::atoi(value.c_str()));
		}
	}
	if (r_settings.main_scene.empty()) {
		r_error = p_file_name + ": expected run/main_scene=\"res://...\" under [application], found none";
		return false;
	}
	// A disk path would be read from wherever the runner stands, outside the project.
	if (!files::is_resource_path(r_settings.main_scene)) {
		r_error = p_file_name + ": expected run/main_scene=\"res://...\", found \"" + r_settings.main_scene + "\"";
		return false;
	}
	if (r_settings.physics_ticks_per_second <= 0) {
		r_error = p_file_name + ": expected a positive physics/common/physics_ticks_per_second";
		return false;
	}
	return true;
}

bool read_settings_file(const std::string &p_project_dir, ProjectSettings &r_settings, std::string &r_error) {
	std::string file = (std::filesystem::path(p_project_dir) / "project.godot").string();
	std::string text;
	switch (files::read_file(file, text)) {
		case files::ReadResult::OK:
			break;
		case files::ReadResult::CANNOT_OPEN:
			r_error = file + ": cannot open the file (is --project a Godot project directory?)";
			return false;
		case files::ReadResult::NOT_A_FILE:
			r_error = file + ": " + files::not_a_file_message(file);
			return false;
		case files::ReadResult::TOO_LARGE:
			r_error = file + ": " + files::too_large_message();
			return false;
	}
	if (!read_settings(text, file, r_settings, r_error)) {
		return false;
	}
	// The main scene is held to the project folder as every path a scene names is.
	std::string scene_file;
	std::string problem;
	if (!files::project_disk_path(p_project_dir, p_project_dir, r_settings.main_scene, scene_file, problem)) {
		r_error = file + ": run/main_scene: " + problem;
		return false;
	}
	return true;
}

} // namespace

// Errors quote the file: a terminal must not act on what it holds.
bool read_project_settings_text(
		const std::string &p_text, const std::string &p_file_name, ProjectSettings &r_settings, std::string &r_error) {
	const bool ok = read_settings(p_text, p_file_name, r_settings, r_error);
	r_error = offline::printable(r_error);
	return ok;
}

bool read_project_settings(const std::string &p_project_dir, ProjectSettings &r_settings, std::string &r_error) {
	const bool ok = read_settings_file(p_project_dir, r_settings, r_error);
	r_error = offline::printable(r_error);
	return ok;
}

} // namespace offline
