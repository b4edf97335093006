// What tests and tools read of the engine core itself: the output it printed, the classes it
// registered, its random source, the work of its tree bookkeeping and the limits it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace offline {

// What the engine has registered and unregistered, in order: "+Class" and "-Class".
std::vector<std::string> &class_events();

// Lines written with print() and printerr(), and errors the engine reported, while a capture
// is alive; without one they go to standard output and standard error.
class Capture {
public:
	Capture();
	~Capture();
	Capture(const Capture &) = delete;
	Capture &operator=(const Capture &) = delete;

	std::vector<std::string> out;
	std::vector<std::string> err;
	std::vector<std::string> engine_errors;
	void clear();

private:
	Capture *previous;
};

// Values drawn from the random source so far (randf, randf_range, randi, pick_random, ...).
uint64_t random_draws();

// Steps the engine's tree bookkeeping has taken, so that tests can bound its work without a
// clock: siblings looked at while adding, naming, finding or removing a child, and nodes
// looked at while deciding whether a node processes.
struct TreeWork {
	uint64_t sibling_visits = 0;
	uint64_t process_mode_visits = 0;
};
TreeWork &tree_work();

// The deepest a tree may grow: add_child refuses a child that would reach below it.
constexpr int max_tree_depth = 4096;

// What scenes read from files may hold at once: the files one load reads (each time it reads
// them) and every scene instance alive, an instance counted as its nodes at a fixed price
// plus the values set on them. A load past it fails with its error line; an instance past it
// is not made, and its error stays here for a runner to end on.
constexpr int64_t default_scene_budget = int64_t(2) << 30;
int64_t scene_budget();
// Tests try the budget on small scenes; p_bytes from 1 MiB up.
void set_scene_budget(int64_t p_bytes);
// The first instance refused for the budget since the last clear, or empty.
std::string scene_budget_error();
void clear_scene_budget_error();

} // namespace offline
