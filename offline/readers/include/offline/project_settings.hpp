// The settings of a Godot project that playing it needs, read from its project.godot.
#pragma once

#include <cstdint>
#include <string>

namespace offline {

struct ProjectSettings {
	std::string main_scene; // application/run/main_scene, a res:// path
	int32_t physics_ticks_per_second = 60;
};

// Reads p_project_dir/project.godot; false with r_error the one line that says why.
bool read_project_settings(const std::string &p_project_dir, ProjectSettings &r_settings, std::string &r_error);

// The same for text already in memory; p_file_name is what errors name.
bool read_project_settings_text(
		const std::string &p_text, const std::string &p_file_name, ProjectSettings &r_settings, std::string &r_error);

} // namespace offline
