// Output and utilities: printed lines and engine errors (to a test's capture or the process's
// streams), the random source, and the Engine singleton.
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <offline/engine.hpp>
#include <offline/text.hpp>

#include "engine_internal.hpp"

#include <cstdio>
#include <mutex>
#include <random>

namespace godot {

// Output.

namespace {

// Guards active_capture and the lists that lines and errors are pushed to. It is not recursive, so
// code holding it must not call write_line() or record_engine_error().
std::mutex output_mutex;
offline::Capture *active_capture = nullptr;

std::mutex random_mutex;
uint64_t draws = 0; // guarded by random_mutex
// Starts from a fixed seed, so until seed() or randomize() is called, the same sequence of draws
// gives the same numbers in each run. Callers hold random_mutex.
std::mt19937_64 &generator() {
	static std::mt19937_64 instance(0x5eed);
	return instance;
}

} // namespace

namespace offline_detail {

void write_line(const std::string &p_text, bool p_error) {
	std::lock_guard<std::mutex> lock(output_mutex);
	// A captured line goes to the innermost capture alone and never reaches the process's streams.
	// It is stored without the newline that the stream branch adds.
	if (active_capture) {
		(p_error ? active_capture->err : active_capture->out).push_back(p_text);
		return;
	}
	std::fputs(p_text.c_str(), p_error ? stderr : stdout);
	std::fputc('\n', p_error ? stderr : stdout);
}

void record_engine_error(const std::string &p_text) {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		active_capture->engine_errors.push_back(p_text);
		return;
	}
	std::fprintf(stderr, "%s\n", p_text.c_str());
}

// Counts one draw per call, whatever the distribution takes from the generator. The result is at
// least 0 and below 1.
double random_unit() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

uint32_t random_u32() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	// Keeps the upper 32 of the generator's 64 bits.
	return uint32_t(generator()() >> 32);
}

void class_events_push(const std::string &p_event) {
	offline::class_events().push_back(p_event);
}

} // namespace offline_detail

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
		const char *p_message, bool p_editor_notify, bool p_is_warning) {
	(void)p_editor_notify;
	// As the engine's logger: the message stands for the failed condition when there is one.
	const char *details = p_message && *p_message ? p_message : p_error;
	std::string text = std::string(p_is_warning ? "WARNING: " : "ERROR: ") + details;
	text += std::string("\n   at: ") + p_function + " (" + p_file + ":" + std::to_string(p_line) + ")";
	offline_detail::record_engine_error(text);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify,
		bool p_is_warning) {
	// The empty message makes the longer overload fall back to p_error as the details.
	_err_print_error(p_function, p_file, p_line, p_error, "", p_editor_notify, p_is_warning);
}

void _err_flush_stdout() {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		// Captured errors would otherwise stay in memory, unseen if the process ends next. They
		// are copied to stderr and also stay in the capture; outer captures are not printed.
		for (const std::string &line : active_capture->engine_errors) {
			std::fprintf(stderr, "%s\n", line.c_str());
		}
	}
	std::fflush(stdout);
	std::fflush(stderr);
}

// Joins the arguments with no separator, so "a" and 1 give "a1"; a count of 0 gives an empty
// string.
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
	// For a draw of 0.25, the range 2 to 4 gives 2.5.
	return offline_detail::random_unit() * (p_to - p_from) + p_from;
}

int64_t UtilityFunctions::randi() {
	return int64_t(offline_detail::random_u32());
}

int64_t UtilityFunctions::randi_range(int64_t p_from, int64_t p_to) {
	if (p_from > p_to) {
		std::swap(p_from, p_to);
	}
	// Both ends are included, hence the 1: for 3 to 5 the span is 3, the remainder is 0 to 2, and
	// the result is 3, 4 or 5.
	uint64_t span = uint64_t(p_to - p_from) + 1;
	return p_from + int64_t(offline_detail::random_u32() % span);
}

void UtilityFunctions::randomize() {
	std::lock_guard<std::mutex> lock(random_mutex);
	generator().seed(std::random_device()());
}

// Restarts the sequence, so equal bases repeat equal numbers. The count that random_draws()
// reports runs on.
void UtilityFunctions::seed(int64_t p_base) {
	std::lock_guard<std::mutex> lock(random_mutex);
	generator().seed(uint64_t(p_base));
}

// The Engine singleton.

Engine *Engine::get_singleton() {
	// The static initializer runs once, even with several threads calling. Classes are registered
	// before the Engine object is made, and that registration must not call back into this
	// function while the initializer is still running.
	static Engine *instance = [] {
		offline_detail::register_engine_classes();
		return memnew(Engine);
	}();
	return instance;
}

// Knows the one name "ClassDB"; any other, "Engine" included, gives null.
Object *Engine::get_singleton(const StringName &p_name) const {
	if (p_name == "ClassDB") {
		return ClassDBSingleton::get_singleton();
	}
	return nullptr;
}

} // namespace godot

// What tests read back of the output and the random source.

namespace offline {

using namespace godot;

// Captures nest like a stack linked through previous: with B made inside A, B takes the output
// until it is destroyed, then A does again. They must therefore be destroyed in the reverse order
// of their making.
Capture::Capture() {
	std::lock_guard<std::mutex> lock(output_mutex);
	previous = active_capture;
	active_capture = this;
}

Capture::~Capture() {
	std::lock_guard<std::mutex> lock(output_mutex);
	active_capture = previous;
}

void Capture::clear() {
	// Other threads may be pushing to these lists, so they are emptied under the writers' lock.
	std::lock_guard<std::mutex> lock(output_mutex);
	out.clear();
	err.clear();
	engine_errors.clear();
}

uint64_t random_draws() {
	std::lock_guard<std::mutex> lock(random_mutex);
	return draws;
}

} // namespace offline
