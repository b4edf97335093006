// The bindings' utility functions: printing, and the random source that tests seed and count.
#include <godot_cpp/variant/utility_functions.hpp>

#include <offline/core.hpp>
#include <offline/text.hpp>

#include <core/output.hpp>

#include <mutex>
#include <random>

namespace {

std::mutex random_mutex;
// Counts calls to random_unit and random_u32; reseeding does not reset it.
uint64_t draws = 0; // guarded by random_mutex
// Starts from a fixed seed, so runs repeat until seed or randomize is called. Callers must hold
// random_mutex, as the generator has no lock of its own.
std::mt19937_64 &generator() {
	static std::mt19937_64 instance(0x5eed);
	return instance;
}

} // namespace

namespace godot {

namespace offline_detail {

double random_unit() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

uint32_t random_u32() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	// Keeps the upper half of the 64-bit result.
	return uint32_t(generator()() >> 32);
}

} // namespace offline_detail

// Arguments are joined with no separator: 1 and "a" give "1a".
String UtilityFunctions::join(const Variant **p_args, int p_count) {
	std::string text;
	for (int i = 0; i < p_count; i++) {
		text += offline::std_string(p_args[i]->stringify());
	}
	return String(text);
}

void UtilityFunctions::print_line(const String &p_text, bool p_error) {
	offline_detail::write_line(offline::std_string(p_text), p_error);
}

double UtilityFunctions::randf() {
	return offline_detail::random_unit();
}

double UtilityFunctions::randf_range(double p_from, double p_to) {
	// Maps a unit draw onto the range: 0.25 between 10 and 20 gives 12.5.
	return offline_detail::random_unit() * (p_to - p_from) + p_from;
}

int64_t UtilityFunctions::randi() {
	return int64_t(offline_detail::random_u32());
}

int64_t UtilityFunctions::randi_range(int64_t p_from, int64_t p_to) {
	// Swapped bounds are accepted, so the span below is at least 1.
	if (p_from > p_to) {
		std::swap(p_from, p_to);
	}
	// Both ends are included: for 1 to 6 the span is 6, and a draw of 14 gives 1 + 14 % 6 = 3.
	uint64_t span = uint64_t(p_to - p_from) + 1;
	return p_from + int64_t(offline_detail::random_u32() % span);
}

void UtilityFunctions::randomize() {
	std::lock_guard<std::mutex> lock(random_mutex);
	generator().seed(std::random_device()());
}

void UtilityFunctions::seed(int64_t p_base) {
	std::lock_guard<std::mutex> lock(random_mutex);
	generator().seed(uint64_t(p_base));
}

} // namespace godot

namespace offline {

uint64_t random_draws() {
	std::lock_guard<std::mutex> lock(random_mutex);
	return draws;
}

} // namespace offline
