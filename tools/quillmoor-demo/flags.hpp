// The command line of quillmoor-demo: flags in, run options out, or one line saying what is
// wrong before anything runs.
#pragma once

#include "runner.hpp"

#include <string>
#include <vector>

namespace quillmoor::demo {

struct Flags {
	RunOptions options;
	bool quiet = false;
	bool help = false;
};

// p_args without the program name. False with r_error set for a flag the run could not honour,
// a --snapshot file that cannot be written included.
bool parseFlags(const std::vector<std::string> &p_args, Flags &r_flags, std::string &r_error);

std::string helpText();

} // namespace quillmoor::demo
