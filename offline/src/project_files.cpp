#include "project_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string normalized(const std::string &p_path) {
	std::error_code error;
	std::filesystem::path full = std::filesystem::weakly_canonical(p_path, error);
	return error ? std::filesystem::path(p_path).lexically_normal().string() : full.string();
}

std::string parent_dir(const std::string &p_path) {
	std::string dir = std::filesystem::path(p_path).parent_path().string();
	return dir.empty() ? "." : dir;
}

bool read_file(const std::string &p_path, std::string &r_text) {
	std::ifstream in(p_path, std::ios::binary);
	if (!in) {
		return false;
	}
	std::ostringstream buffer;
	buffer << in.rdbuf();
	r_text = buffer.str();
	return true;
}

} // namespace offline::files
