// Offline engine's stand-in for godot-cpp's <godot_cpp/core/error_macros.hpp>.
#pragma once

#include <godot_cpp/core/defs.hpp>

#include <cstdlib>

namespace godot {
// Reports an engine error the way the engine does: "ERROR: " and the message when there is
// one (the failed condition otherwise), then where it happened; tests read the record back.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
		bool p_editor_notify = false, bool p_is_warning = false);
// The fifth argument picks the overload. A C string selects this one, while a bool, or no fifth
// argument, selects the one above, so a message must arrive as const char * and not as a String.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
		const char *p_message, bool p_editor_notify = false, bool p_is_warning = false);
// Before an abort: what a test has captured goes to standard error.
void _err_flush_stdout();
} // namespace godot

// Expands inside the function that uses the macro, so the report names that function and not a
// helper.
#define FUNCTION_STR __FUNCTION__
// The macros below hand their own parameter on to this one, so macros inside a condition are
// expanded before the text is made.
#define _STR(m_x) #m_x

// Reports and carries on: control stays in the calling function, unlike the ERR_FAIL macros.
#define ERR_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)
// The two trailing bools are p_editor_notify and p_is_warning. Both must be given, since the
// warning flag comes last.
#define WARN_PRINT(m_msg) ::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, false, true)
// For functions that return void. The condition is evaluated once, and its source text goes into
// the report: ERR_FAIL_COND(n < 0) with n = -1 prints Condition "n < 0" is true. and returns. The
// closing else makes the macro one statement that needs a semicolon, and it keeps an else written
// after the macro from attaching to the hidden if.
#define ERR_FAIL_COND(m_cond)                                                                                          \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.");        \
		return;                                                                                                        \
	} else                                                                                                             \
		((void)0)
// For functions that return a value. m_retval is evaluated just on the failing path, but its text
// is always compiled into the message: ERR_FAIL_COND_V(n < 0, -1) ends its report with Returning:
// -1.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                              \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                    \
				"Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval));                                 \
		return m_retval;                                                                                               \
	} else                                                                                                             \
		((void)0)
// Passes the condition text as p_error and the caller's text as p_message. m_msg is evaluated
// after the condition has failed, so building a costly message costs nothing on the good path.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                               \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true.", m_msg); \
		return;                                                                                                        \
	} else                                                                                                             \
		((void)0)
// The return comes after the report, so side effects in m_msg happen before those in m_retval.
#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                   \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                    \
				"Condition \"" _STR(m_cond) "\" is true. Returning: " _STR(m_retval), m_msg);                          \
		return m_retval;                                                                                               \
	} else                                                                                                             \
		((void)0)
// Builds on ERR_FAIL_COND, so the report shows the whole comparison: ERR_FAIL_NULL(node) prints
// Condition "(node) == nullptr" is true. The parentheses keep an expression argument in one piece.
#define ERR_FAIL_NULL(m_param) ERR_FAIL_COND((m_param) == nullptr)
#define ERR_FAIL_NULL_V(m_param, m_retval) ERR_FAIL_COND_V((m_param) == nullptr, m_retval)
// Fails unconditionally, for branches already known to be wrong. The if (true) keeps the same
// statement shape as the conditional macros, semicolon included.
#define ERR_FAIL_MSG(m_msg)                                                                                            \
	if (true) {                                                                                                        \
		::godot::_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/function failed.", m_msg);                 \
		return;                                                                                                        \
	} else                                                                                                             \
		((void)0)
// The unconditional form for functions with a result; m_retval is both returned and quoted in the
// report.
#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                                \
	if (true) {                                                                                                        \
		::godot::_err_print_error(                                                                                     \
				FUNCTION_STR, __FILE__, __LINE__, "Method/function failed. Returning: " _STR(m_retval), m_msg);        \
		return m_retval;                                                                                               \
	} else                                                                                                             \
		((void)0)
// Ends the process instead of returning, so it fits functions of any return type. The flush has to
// come between the report and the abort, because std::abort runs no destructors or exit handlers
// that could still write out captured text.
#define CRASH_COND_MSG(m_cond, m_msg)                                                                                  \
	if (unlikely(m_cond)) {                                                                                            \
		::godot::_err_print_error(                                                                                     \
				FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" _STR(m_cond) "\" is true.", m_msg);            \
		::godot::_err_flush_stdout();                                                                                  \
		std::abort();                                                                                                  \
	} else                                                                                                             \
		((void)0)
// Shares the flush and abort path above; the condition is still evaluated once.
#define CRASH_COND(m_cond) CRASH_COND_MSG(m_cond, "")
