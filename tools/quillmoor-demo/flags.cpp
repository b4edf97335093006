/*
 * Turns command-line arguments into run options, or into one error line for the first argument
 * that is wrong. parseFlags splits each argument into a flag and its value, and applyFlag converts
 * the value, checks it and stores it. Limits are checked here, before a run starts: the length
 * through the runner's own frameCount, the snapshot path against the file system. Options stored
 * before an error stay in r_flags, so the result is meant for use only after a true return. A flag
 * given twice keeps its last value.
 */
#include "flags.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quillmoor::demo {

namespace {

// The empty text is ruled out separately, because strtod would leave end on its terminating null
// and the text would pass as 0. errno is cleared first since strtod sets it only on a range error.
// strtod also accepts "nan" and "inf", hence isfinite. r_value is written even when the result is
// false.
bool parseDouble(const std::string &p_text, double &r_value) {
	char *end = nullptr;
	errno = 0;
	r_value = std::strtod(p_text.c_str(), &end);
	return !p_text.empty() && *end == '\0' && errno == 0 && std::isfinite(r_value);
}

// The base is fixed at 10, so "010" is ten and "0x10" is refused at the x. A value out of range is
// clamped by strtoll and shows only in errno.
bool parseInteger(const std::string &p_text, long long &r_value) {
	char *end = nullptr;
	errno = 0;
	r_value = std::strtoll(p_text.c_str(), &end, 10);
	return !p_text.empty() && *end == '\0' && errno == 0;
}

// Digits only: strtoull would take "-1" as the largest value.
bool parseUnsigned(const std::string &p_text, unsigned long long &r_value) {
	char *end = nullptr;
	errno = 0;
	r_value = std::strtoull(p_text.c_str(), &end, 10);
	// The cast is needed because isdigit is undefined for a negative char. Testing the first
	// character also refuses "+1" and a leading space, which strtoull would skip.
	return !p_text.empty() && std::isdigit(static_cast<unsigned char>(p_text[0])) && *end == '\0' && errno == 0;
}

bool endsWith(const std::string &p_text, const std::string &p_suffix) {
	// The length is compared first, since the unsigned subtraction below would wrap for a text
	// shorter than the suffix.
	return p_text.size() >= p_suffix.size() &&
		   p_text.compare(p_text.size() - p_suffix.size(), p_suffix.size(), p_suffix) == 0;
}

// Whether the snapshot can be written at the end of the run, asked before it starts: a long
// run should not end on a path that was never writable.
std::string snapshotProblem(const std::string &p_path) {
	namespace fs = std::filesystem;
	// With an error code passed in, the file system calls return a plain answer and do not throw.
	// The code itself is never read.
	std::error_code error;
	const fs::path path(p_path);
	// is_directory follows links, so a link to a directory is refused here, before links are let
	// through below.
	if (fs::is_directory(path, error)) {
		return "is a directory";
	}
	// A link is replaced, never followed; a pipe or a device would be written into.
	const fs::file_status status = fs::symlink_status(path, error);
	if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
		return "is not a regular file";
	}
	if (fs::exists(status) && !fs::is_symlink(status)) {
		return access(p_path.c_str(), W_OK) == 0 ? "" : "is not writable";
	}
	// A bare name such as "farm.svg" has an empty parent path, which stands for the current
	// directory.
	const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
	if (!fs::is_directory(folder, error)) {
		return "its folder " + folder.string() + " does not exist";
	}
	// Creating a file in a folder takes both write and search permission on it.
	return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "its folder " + folder.string() + " is not writable";
}

// These names must match the branches of applyFlag. A flag added only there would work as
// "--flag=value", but "--flag value" would be refused as unknown.
bool takesValue(const std::string &p_flag) {
	for (const char *flag : { "--seconds", "--workers", "--speed", "--seed", "--snapshot", "--project" }) {
		if (p_flag == flag) {
			return true;
		}
	}
	return false;
}

// One flag with its value; false with r_error set.
bool applyFlag(const std::string &p_flag, const std::string &p_value, Flags &r_flags, std::string &r_error) {
	RunOptions &options = r_flags.options;
	double real = 0;
	long long integer = 0;
	unsigned long long natural = 0;
	if (p_flag == "--seconds") {
		// Uses the same frameCount as runDemo, so a length accepted here is not refused later by
		// the runner.
		if (!parseDouble(p_value, real) || !frameCount(real)) {
			r_error = "--seconds takes from 1/120 s (one frame) up to 1.5e17 s, not '" + p_value + "'";
			return false;
		}
		options.seconds = real;
	} else if (p_flag == "--workers") {
		if (!parseInteger(p_value, integer) || integer < 0) {
			r_error = "--workers takes a whole number from 0 up, not '" + p_value + "'";
			return false;
		}
		options.workers = int64_t(integer);
	} else if (p_flag == "--speed") {
		if (!parseDouble(p_value, real)) {
			r_error = "--speed takes a number, not '" + p_value + "'";
			return false;
		}
		options.speed = real;
	} else if (p_flag == "--seed") {
		if (!parseUnsigned(p_value, natural)) {
			r_error = "--seed takes a whole number from 0 to 18446744073709551615, not '" + p_value + "'";
			return false;
		}
		options.seed = uint64_t(natural);
	} else if (p_flag == "--snapshot") {
		// The comparison is case-sensitive: "farm.SVG" is refused.
		if (!endsWith(p_value, ".svg")) {
			r_error = "--snapshot writes SVG only: give a FILE.svg, not '" + p_value + "'";
			return false;
		}
		if (std::string problem = snapshotProblem(p_value); !problem.empty()) {
			r_error = "--snapshot cannot write " + p_value + ": " + problem;
			return false;
		}
		options.snapshotPath = p_value;
	} else if (p_flag == "--project") {
		// An empty projectDir makes runDemo fall back to the default project, so "--project="
		// would quietly play another project than the one meant.
		if (p_value.empty()) {
			r_error = "--project takes a directory";
			return false;
		}
		options.projectDir = p_value;
	} else {
		r_error = "unknown flag '" + p_flag + "'";
		return false;
	}
	return true;
}

} // namespace

bool parseFlags(const std::vector<std::string> &p_args, Flags &r_flags, std::string &r_error) {
	for (size_t i = 0; i < p_args.size(); i++) {
		std::string arg = p_args[i];
		if (arg == "--help" || arg == "-h") {
			// Parsing goes on after --help, so a wrong flag later on the line is still reported as
			// an error.
			r_flags.help = true;
			continue;
		}
		if (arg == "--quiet") {
			r_flags.quiet = true;
			continue;
		}
		// rfind with position 0 can match only at the start, so this is a prefix test. A
		// single-dash argument other than -h ends up here too.
		if (arg.rfind("--", 0) != 0) {
			r_error = "unexpected argument '" + arg + "'";
			return false;
		}
		std::string value;
		// Only the first "=" splits, so a value may contain more of them: "--project=a=b" gives
		// the directory "a=b".
		size_t equals = arg.find('=');
		if (equals != std::string::npos) {
			value = arg.substr(equals + 1);
			arg = arg.substr(0, equals);
		} else if (!takesValue(arg)) {
			r_error = "unknown flag '" + arg + "'";
			return false;
		} else if (i + 1 < p_args.size()) {
			// The next argument is taken whatever it looks like: in "--seconds --quiet" the value
			// is "--quiet", which then fails as a number.
			value = p_args[++i];
		} else {
			r_error = arg + " needs a value";
			return false;
		}
		if (!applyFlag(arg, value, r_flags, r_error)) {
			return false;
		}
	}
	return true;
}

// The defaults and limits in this text are written by hand, except for the project directory, so a
// change to RunOptions or frameCount needs the same change here.
std::string helpText() {
	return "usage: quillmoor-demo [options]\n"
		   "\n"
		   "Plays the demo project's main scene (run/main_scene in project.godot) on the offline\n"
		   "engine, in frames of 1/60 s as fast as the machine allows, then prints a summary.\n"
		   "\n"
		   "  --seconds S       simulated seconds to run, from 1/120 up (default 30)\n"
		   "  --workers N       how many spawn cycles the spawner runs, its total (default: the\n"
		   "                    scene's); the first cycle always runs, so 0 still makes one worker\n"
		   "  --speed S         seconds between the spawner's workers (default: the scene's)\n"
		   "  --seed N          seed the engine's random source (0 to 2^64-1)\n"
		   "  --snapshot FILE   write a picture of the farm at the end; SVG only (FILE.svg)\n"
		   "  --project DIR     the Godot project to play (default: " +
		   defaultProjectDir() +
		   ")\n"
		   "  --quiet           no progress lines on stderr (the game's own prints stay)\n"
		   "  --help            this text\n"
		   "\n"
		   "Exit status: 0 after the run (or the game's quit code), 1 when the project or scene\n"
		   "cannot be loaded, 2 for bad flags.\n";
}

} // namespace quillmoor::demo
