// Files of a Godot project as its scene files name them: "res://" paths, paths relative to
// the naming file, and reading a file whole.
#pragma once

#include <string>

namespace offline::files {

bool is_resource_path(const std::string &p_path);

// Where p_path, named by a file in p_file_dir, lies on disk: "res://..." inside p_project_dir,
// a relative path inside p_file_dir, an absolute path as it is.
std::string disk_path(const std::string &p_project_dir, const std::string &p_file_dir, const std::string &p_path);

// The same, confined to the project folder: a path that leads outside it, through ".." or a
// symbolic link, is refused with r_problem set, before anything is read from it.
bool project_disk_path(const std::string &p_project_dir, const std::string &p_file_dir, const std::string &p_path,
		std::string &r_disk_path, std::string &r_problem);

bool is_regular_file(const std::string &p_path);

// The same file always gives the same key, however it was reached.
std::string normalized(const std::string &p_path);

// The directory holding p_path, "." for a bare file name.
std::string parent_dir(const std::string &p_path);

// Larger files are refused unread: a scene or project file is text a person edits, and a
// path to a device or a growing file must not fill the memory.
constexpr size_t MAX_FILE_BYTES = size_t(64) << 20;

enum class ReadResult { OK, CANNOT_OPEN, NOT_A_FILE, TOO_LARGE };

// The whole file, up to MAX_FILE_BYTES. Anything but a regular file (a named pipe, a device, a
// folder) is refused before it is opened, and checked again once open: reading a pipe would
// wait for a writer that may never come.
ReadResult read_file(const std::string &p_path, std::string &r_text);

// "expected a regular file, found a named pipe", for an error line.
std::string not_a_file_message(const std::string &p_path);

// "expected a file of at most 64 MiB, found a larger one", for an error line.
std::string too_large_message();

} // namespace offline::files
