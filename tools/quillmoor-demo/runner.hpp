// Plays a Quillmoor project headless on the offline engine: options in, a summary out.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace quillmoor::demo {

struct RunOptions {
	double seconds = 30.0;
	std::string projectDir;			// empty: defaultProjectDir()
	std::string snapshotPath;		// empty: no snapshot
	std::optional<int64_t> workers; // the spawner's "total"
	std::optional<double> speed;	// the spawner's "speed"
	std::optional<uint64_t> seed;
};

struct RunSummary {
	// 0 after a full run, the tree's code after a quit, 1 when the project could not be run,
	// 2 for options it cannot honour.
	int exitCode = 0;
	std::string error;
	std::string projectDir;
	std::string mainScene;
	double simulatedSeconds = 0.0;
	int64_t frames = 0;
	int64_t physicsTicks = 0;
	int32_t physicsTicksPerSecond = 60;
	bool quit = false;
	int64_t workers = 0;
	// The number the "CanvasLayer/Total" label shows, or -1 when it shows no number.
	int64_t deliveries = -1;
	std::string testLabel;
	std::string totalLabel;
	double wallSeconds = 0.0;

	double simulatedPerWallSecond() const;
	double physicsTicksPerWallSecond() const;
};

// Where progress lines go while the game runs; a terminal gets one line rewritten in place.
struct Progress {
	std::ostream *out = nullptr; // null: no progress
	bool terminal = false;
};

// The frames of 1/60 s a run of p_seconds takes, or nothing when that is not from one frame up
// to what a frame counter holds (1/120 s to about 1.5e17 s).
std::optional<int64_t> frameCount(double p_seconds);

// The demo/ directory of the source tree this runner was built from, or ./demo without it.
std::string defaultProjectDir();

RunSummary runDemo(const RunOptions &p_options, const Progress &p_progress = {});

// The summary as the tool prints it, one "key: value" line each.
std::string formatSummary(const RunSummary &p_summary);

} // namespace quillmoor::demo
