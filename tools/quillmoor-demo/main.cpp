// quillmoor-demo: plays the demo project's main scene headless and reports what a player
// would see. Flags are parsed here; the run itself is the runner library's.
#include "runner.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int EXIT_BAD_FLAGS = 2;

void printHelp() {
	std::cout << "usage: quillmoor-demo [options]\n"
				 "\n"
				 "Plays the demo project's main scene (run/main_scene in project.godot) on the offline\n"
				 "engine, in frames of 1/60 s as fast as the machine allows, then prints a summary.\n"
				 "\n"
				 "  --seconds S       simulated seconds to run (default 30)\n"
				 "  --workers N       how many workers the spawner makes (default: the scene's)\n"
				 "  --speed S         seconds between the spawner's workers (default: the scene's)\n"
				 "  --seed N          seed the engine's random source\n"
				 "  --snapshot FILE   write a picture of the farm at the end; SVG only (FILE.svg)\n"
				 "  --project DIR     the Godot project to play (default: "
			  << quillmoor::demo::defaultProjectDir()
			  << ")\n"
				 "  --quiet           no progress lines on stderr (the game's own prints stay)\n"
				 "  --help            this text\n"
				 "\n"
				 "Exit status: 0 after the run (or the game's quit code), 1 when the project or scene\n"
				 "cannot be loaded, 2 for bad flags.\n";
}

bool parseDouble(const std::string &p_text, double &r_value) {
	char *end = nullptr;
	errno = 0;
	r_value = std::strtod(p_text.c_str(), &end);
	return !p_text.empty() && *end == '\0' && errno == 0 && std::isfinite(r_value);
}

bool parseInteger(const std::string &p_text, long long &r_value) {
	char *end = nullptr;
	errno = 0;
	r_value = std::strtoll(p_text.c_str(), &end, 10);
	return !p_text.empty() && *end == '\0' && errno == 0;
}

bool endsWith(const std::string &p_text, const std::string &p_suffix) {
	return p_text.size() >= p_suffix.size() &&
		   p_text.compare(p_text.size() - p_suffix.size(), p_suffix.size(), p_suffix) == 0;
}

struct Flags {
	quillmoor::demo::RunOptions options;
	bool quiet = false;
	bool help = false;
};

bool badFlag(const std::string &p_message) {
	std::cerr << "quillmoor-demo: " << p_message << " (try --help)\n";
	return false;
}

// One flag with its value; false after printing what is wrong.
bool applyFlag(const std::string &p_flag, const std::string &p_value, Flags &r_flags) {
	quillmoor::demo::RunOptions &options = r_flags.options;
	double real = 0;
	long long integer = 0;
	if (p_flag == "--seconds") {
		if (!parseDouble(p_value, real) || real <= 0) {
			return badFlag("--seconds takes a positive number of seconds, not '" + p_value + "'");
		}
		options.seconds = real;
	} else if (p_flag == "--workers") {
		if (!parseInteger(p_value, integer) || integer < 0) {
			return badFlag("--workers takes a whole number from 0 up, not '" + p_value + "'");
		}
		options.workers = int64_t(integer);
	} else if (p_flag == "--speed") {
		if (!parseDouble(p_value, real)) {
			return badFlag("--speed takes a number, not '" + p_value + "'");
		}
		options.speed = real;
	} else if (p_flag == "--seed") {
		if (!parseInteger(p_value, integer) || integer < 0) {
			return badFlag("--seed takes a whole number from 0 up, not '" + p_value + "'");
		}
		options.seed = uint64_t(integer);
	} else if (p_flag == "--snapshot") {
		if (!endsWith(p_value, ".svg")) {
			return badFlag("--snapshot writes SVG only: give a FILE.svg, not '" + p_value + "'");
		}
		options.snapshotPath = p_value;
	} else if (p_flag == "--project") {
		if (p_value.empty()) {
			return badFlag("--project takes a directory");
		}
		options.projectDir = p_value;
	} else {
		return badFlag("unknown flag '" + p_flag + "'");
	}
	return true;
}

bool takesValue(const std::string &p_flag) {
	for (const char *flag : { "--seconds", "--workers", "--speed", "--seed", "--snapshot", "--project" }) {
		if (p_flag == flag) {
			return true;
		}
	}
	return false;
}

bool parseFlags(int p_argc, char **p_argv, Flags &r_flags) {
	for (int i = 1; i < p_argc; i++) {
		std::string arg = p_argv[i];
		if (arg == "--help" || arg == "-h") {
			r_flags.help = true;
			continue;
		}
		if (arg == "--quiet") {
			r_flags.quiet = true;
			continue;
		}
		if (arg.rfind("--", 0) != 0) {
			return badFlag("unexpected argument '" + arg + "'");
		}
		std::string value;
		size_t equals = arg.find('=');
		if (equals != std::string::npos) {
			value = arg.substr(equals + 1);
			arg = arg.substr(0, equals);
		} else if (!takesValue(arg)) {
			return badFlag("unknown flag '" + arg + "'");
		} else if (i + 1 < p_argc) {
			value = p_argv[++i];
		} else {
			return badFlag(arg + " needs a value");
		}
		if (!applyFlag(arg, value, r_flags)) {
			return false;
		}
	}
	return true;
}

} // namespace

int main(int p_argc, char **p_argv) {
	Flags flags;
	if (!parseFlags(p_argc, p_argv, flags)) {
		return EXIT_BAD_FLAGS;
	}
	if (flags.help) {
		printHelp();
		return 0;
	}
	quillmoor::demo::Progress progress;
	if (!flags.quiet) {
		progress.out = &std::cerr;
		progress.terminal = isatty(STDERR_FILENO) != 0;
	}
	quillmoor::demo::RunSummary summary = quillmoor::demo::runDemo(flags.options, progress);
	if (!summary.error.empty()) {
		std::cerr << summary.error << "\n";
		if (summary.frames == 0) {
			return summary.exitCode;
		}
	}
	std::cout << quillmoor::demo::formatSummary(summary) << std::flush;
	return summary.exitCode;
}
