// Output: printed lines and engine errors go to a test's capture while one is alive, to the
// process's streams otherwise.
#include <godot_cpp/core/error_macros.hpp>

#include <offline/core.hpp>

#include <core/output.hpp>

#include <cstdio>
#include <mutex>

namespace godot {

namespace {

// Guards active_capture and the lists written here, and stays locked across both stream writes so
// that a line and its newline stay together.
std::mutex output_mutex;
offline::Capture *active_capture = nullptr;

} // namespace

namespace offline_detail {

void write_line(const std::string &p_text, bool p_error) {
	std::lock_guard<std::mutex> lock(output_mutex);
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
	// The empty message makes the overload above fall back to p_error.
	_err_print_error(p_function, p_file, p_line, p_error, "", p_editor_notify, p_is_warning);
}

void _err_flush_stdout() {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		// Captured errors exist only in memory until they are copied to stderr here. They also
		// stay in the capture, so a second call prints them again.
		for (const std::string &line : active_capture->engine_errors) {
			std::fprintf(stderr, "%s\n", line.c_str());
		}
	}
	std::fflush(stdout);
	std::fflush(stderr);
}

} // namespace godot

namespace offline {

Capture::Capture() {
	std::lock_guard<std::mutex> lock(godot::output_mutex);
	// Captures nest: the newest one receives everything, and the one it displaced waits in
	// previous.
	previous = godot::active_capture;
	godot::active_capture = this;
}

// Captures must end in reverse order of creation. With A made before B, ending B puts A back;
// ending A first would leave B to restore a pointer to a dead A.
Capture::~Capture() {
	std::lock_guard<std::mutex> lock(godot::output_mutex);
	godot::active_capture = previous;
}

void Capture::clear() {
	std::lock_guard<std::mutex> lock(godot::output_mutex);
	out.clear();
	err.clear();
	engine_errors.clear();
}

} // namespace offline
