/*
 * Turns the paths that project files name into disk paths, keeps them within the project folder
 * and reads regular files whole up to a size limit. project_disk_path joins a path with disk_path
 * and then judges its normalized form; the joined path is what a caller goes on to read. read_file
 * reports failures as a ReadResult, which the two message functions help to put into words.
 */
#include "project_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace offline::files {

namespace {
const std::string RESOURCE_PREFIX = "res://";
}

bool is_resource_path(const std::string &p_path) {
	return p_path.rfind(RESOURCE_PREFIX, 0) == 0;
}

// Only joins: ".." parts stay in the result, and keeping it inside the project is left to
// project_disk_path.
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
	// Lets "/game/" and "/game" compare equal, while the size test keeps a lone "/" from becoming
	// empty.
	while (p_path.size() > 1 && p_path.back() == '/') {
		p_path.pop_back();
	}
	return p_path;
}

// Whether p_path, both taken with their links and ".." resolved, is p_folder or lies in it.
bool lies_inside(const std::string &p_folder, const std::string &p_path) {
	const std::string folder = without_trailing_separator(normalized(p_folder));
	const std::string path = without_trailing_separator(normalized(p_path));
	// The root needs its own case, as the separator test below would look one character too far
	// for it.
	if (folder == "/" || path == folder) {
		return true;
	}
	// The character after the prefix must be a separator: for the folder "/game", "/game/a" lies
	// inside but "/game2/a" does not.
	return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

bool project_disk_path(const std::string &p_project_dir, const std::string &p_file_dir, const std::string &p_path,
		std::string &r_disk_path, std::string &r_problem) {
	// Filled in before the check, so after a refusal it still holds the refused path.
	r_disk_path = disk_path(p_project_dir, p_file_dir, p_path);
	if (!lies_inside(p_project_dir, r_disk_path)) {
		r_problem = "expected a path inside the project folder, found " + p_path;
		return false;
	}
	return true;
}

bool is_regular_file(const std::string &p_path) {
	std::error_code error;
	// The error_code overload reports failure as false instead of throwing.
	return std::filesystem::is_regular_file(p_path, error);
}

std::string normalized(const std::string &p_path) {
	std::error_code error;
	// Resolves links in the part of the path that exists, so a missing file still gets a key. On
	// an error the fallback tidies the text alone and follows no links.
	std::filesystem::path full = std::filesystem::weakly_canonical(p_path, error);
	return error ? std::filesystem::path(p_path).lexically_normal().string() : full.string();
}

std::string parent_dir(const std::string &p_path) {
	std::string dir = std::filesystem::path(p_path).parent_path().string();
	return dir.empty() ? "." : dir;
}

namespace {

// Opens without blocking (a pipe would wait for a writer), then makes sure it is a regular file.
int open_regular_file(const std::string &p_path) {
	const int fd = open(p_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		return -1;
	}
	struct stat status {};
	// Asks the open descriptor, not the path, so a file swapped in after the caller's check is
	// still noticed. On success the caller must close the descriptor.
	if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
		close(fd);
		return -1;
	}
	return fd;
}

} // namespace

ReadResult read_file(const std::string &p_path, std::string &r_text) {
	struct stat status {};
	if (stat(p_path.c_str(), &status) != 0) {
		return ReadResult::CANNOT_OPEN;
	}
	if (!S_ISREG(status.st_mode)) {
		return ReadResult::NOT_A_FILE;
	}
	if (uintmax_t(status.st_size) > MAX_FILE_BYTES) {
		return ReadResult::TOO_LARGE;
	}
	const int fd = open_regular_file(p_path);
	if (fd < 0) {
		return ReadResult::CANNOT_OPEN;
	}
	// Read in pieces rather than by the reported size: the file may grow meanwhile.
	std::string text;
	std::vector<char> piece(size_t(1) << 16);
	ReadResult result = ReadResult::OK;
	for (;;) {
		const ssize_t got = read(fd, piece.data(), piece.size());
		// A signal interrupted the read before any data came, so it is simply tried again.
		if (got < 0 && errno == EINTR) {
			continue;
		}
		if (got <= 0) {
			result = got < 0 ? ReadResult::CANNOT_OPEN : ReadResult::OK;
			break;
		}
		// Tested before appending, so the text never grows past the limit; a file of exactly the
		// limit is accepted.
		if (text.size() + size_t(got) > MAX_FILE_BYTES) {
			result = ReadResult::TOO_LARGE;
			break;
		}
		text.append(piece.data(), size_t(got));
	}
	close(fd);
	// On failure r_text keeps what the caller had in it.
	if (result == ReadResult::OK) {
		r_text = std::move(text);
	}
	return result;
}

std::string not_a_file_message(const std::string &p_path) {
	struct stat status {};
	std::string found = "something else";
	// Looks at the path afresh; if that fails, the wording stays "something else".
	if (stat(p_path.c_str(), &status) == 0) {
		if (S_ISFIFO(status.st_mode)) {
			found = "a named pipe";
		} else if (S_ISDIR(status.st_mode)) {
			found = "a folder";
		} else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
			found = "a device";
		} else if (S_ISSOCK(status.st_mode)) {
			found = "a socket";
		}
	}
	return "expected a regular file, found " + found;
}

std::string too_large_message() {
	// Shifting by 20 turns bytes into MiB: 67108864 becomes 64.
	return "expected a file of at most " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB, found a larger one";
}

} // namespace offline::files
