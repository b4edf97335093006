/*
 * Turns project paths into disk paths, tells whether they stay inside the project folder, and
 * reads files up to a size limit. project_disk_path() joins the path and then compares the
 * resolved forms; read_file() does no such check itself, so the order is up to the caller.
 * Failures come back as return values.
 */
#include "project_files.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

namespace offline::files {

namespace {
const std::string RESOURCE_PREFIX = "res://";
}

bool is_resource_path(const std::string &p_path) {
	return p_path.rfind(RESOURCE_PREFIX, 0) == 0;
}

std::string disk_path(const std::string &p_project_dir, const std::string &p_file_dir, const std::string &p_path) {
	if (is_resource_path(p_path)) {
		return (std::filesystem::path(p_project_dir) / p_path.substr(RESOURCE_PREFIX.size())).string();
	}
	if (std::filesystem::path(p_path).is_absolute()) {
		return p_path;
	}
	return (std::filesystem::path(p_file_dir) / p_path).string();
}

namespace {

std::string without_trailing_separator(std::string p_path) {
	while (p_path.size() > 1 && p_path.back() == '/') {
		p_path.pop_back();
	}
	return p_path;
}

// Whether p_path, both taken with their links and ".." resolved, is p_folder or lies in it.
bool lies_inside(const std::string &p_folder, const std::string &p_path) {
	const std::string folder = without_trailing_separator(normalized(p_folder));
	const std::string path = without_trailing_separator(normalized(p_path));
	// The root folder already ends in its separator, so the test below would not fit it.
	if (folder == "/" || path == folder) {
		return true;
	}
	// The separator must follow the folder name, or "/a/game2" would count as inside "/a/game".
	return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

bool project_disk_path(const std::string &p_project_dir, const std::string &p_file_dir, const std::string &p_path,
		std::string &r_disk_path, std::string &r_problem) {
	// Filled in even when the check fails, so callers must look at the result first.
	r_disk_path = disk_path(p_project_dir, p_file_dir, p_path);
	if (!lies_inside(p_project_dir, r_disk_path)) {
		r_problem = "expected a path inside the project folder, found " + p_path;
		return false;
	}
	return true;
}

bool is_regular_file(const std::string &p_path) {
	std::error_code error;
	return std::filesystem::is_regular_file(p_path, error);
}

std::string normalized(const std::string &p_path) {
	std::error_code error;
	// Also works when the end of the path does not exist yet. On an error ".." is resolved by text
	// alone, without following links.
	std::filesystem::path full = std::filesystem::weakly_canonical(p_path, error);
	return error ? std::filesystem::path(p_path).lexically_normal().string() : full.string();
}

std::string parent_dir(const std::string &p_path) {
	std::string dir = std::filesystem::path(p_path).parent_path().string();
	return dir.empty() ? "." : dir;
}

ReadResult read_file(const std::string &p_path, std::string &r_text) {
	std::error_code error;
	if (std::filesystem::is_regular_file(p_path, error)) {
		const std::uintmax_t size = std::filesystem::file_size(p_path, error);
		if (!error && size > MAX_FILE_BYTES) {
			return ReadResult::TOO_LARGE;
		}
	}
	std::ifstream in(p_path, std::ios::binary);
	if (!in) {
		return ReadResult::CANNOT_OPEN;
	}
	// Read in pieces rather than by the reported size: a device or a pipe reports none.
	std::string text;
	std::vector<char> piece(size_t(1) << 16);
	// The last piece is usually short and makes read() fail, so the byte count decides whether
	// there is data left to add.
	while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
		if (text.size() + size_t(in.gcount()) > MAX_FILE_BYTES) {
			return ReadResult::TOO_LARGE;
		}
		text.append(piece.data(), size_t(in.gcount()));
	}
	// The caller's text changes only after a complete read.
	r_text = std::move(text);
	return ReadResult::OK;
}

std::string too_large_message() {
	return "expected a file of at most " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB, found a larger one";
}

} // namespace offline::files
