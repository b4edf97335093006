// quillmoor-demo: plays the demo project's main scene headless and reports what a player
// would see. The flags and the run itself are the runner library's.
#include "flags.hpp"
#include "runner.hpp"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int EXIT_BAD_FLAGS = 2;
}

int main(int p_argc, char **p_argv) {
	quillmoor::demo::Flags flags;
	std::string error;
	if (!quillmoor::demo::parseFlags(std::vector<std::string>(p_argv + 1, p_argv + p_argc), flags, error)) {
		std::cerr << "quillmoor-demo: " << error << " (try --help)\n";
		return EXIT_BAD_FLAGS;
	}
	if (flags.help) {
		std::cout << quillmoor::demo::helpText();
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
