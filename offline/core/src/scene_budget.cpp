// One budget for what scenes read from files may hold at once. Limits kept one by one (file
// size, nodes per instance) do not add up to a bound: a small file may instance a large one
// many times, or links may name one file many times over.
#include <offline/core.hpp>
#include <offline/text.hpp>

#include <core/scene_instances.hpp>

#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace offline {

namespace {

std::atomic<int64_t> in_use { 0 };
std::atomic<int64_t> budget { default_scene_budget };
std::mutex error_mutex;
std::string first_error;

} // namespace

int64_t scene_budget() {
	return budget.load();
}

void set_scene_budget(int64_t p_bytes) {
	budget = std::max<int64_t>(p_bytes, int64_t(1) << 20);
}

std::string scene_budget_error() {
	std::lock_guard<std::mutex> lock(error_mutex);
	return first_error;
}

void clear_scene_budget_error() {
	std::lock_guard<std::mutex> lock(error_mutex);
	first_error.clear();
}

namespace scene {

std::string mebibytes(int64_t p_bytes) {
	return std::to_string((p_bytes + (int64_t(1) << 20) - 1) >> 20) + " MiB";
}

bool reserve(int64_t p_bytes, const std::string &p_scene) {
	int64_t used = in_use.load();
	do {
		if (p_bytes > scene_budget() - used) {
			const std::string error = "cannot instance " + p_scene + ": its " + mebibytes(p_bytes) +
									  " would take the scenes alive past " + mebibytes(scene_budget()) + ".";
			ERR_PRINT(printable(error).c_str());
			std::lock_guard<std::mutex> lock(error_mutex);
			if (first_error.empty()) {
				first_error = printable(error);
			}
			return false;
		}
	} while (!in_use.compare_exchange_weak(used, used + p_bytes));
	return true;
}

void release(int64_t p_bytes) {
	in_use -= p_bytes;
}

int64_t bytes_in_use() {
	return in_use.load();
}

} // namespace scene

} // namespace offline
