/*
 * Reports errors with the function, file and line where the macro stands, in three grades.
 * ERR_PRINT and WARN_PRINT report and go on, the ERR_FAIL family reports and leaves the calling
 * function, and the CRASH family reports and aborts.
 */
#pragma once

#include <cstdlib>

namespace godot {
// Reports an engine error the way the engine does: to standard error, and into the record
// that tests read back.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
		const char *p_message = "", bool p_is_warning = false);
// A fatal error goes straight to standard error, whatever a test captures, before the abort.
void _err_print_fatal(const char *p_function, const char *p_file, int p_line, const char *p_error, const char *p_message);
} // namespace godot

#define ERR_PRINT(m_msg) ::godot::_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_msg)
#define WARN_PRINT(m_msg) ::godot::_err_print_error(__FUNCTION__, __FILE__, __LINE__, m_msg, "", true)
// The condition is evaluated once and its source text becomes the message: ERR_FAIL_COND(n < 0)
// reports Condition "n < 0" is true. It expands to a bare if, so an else written after it would
// attach to that if.
#define ERR_FAIL_COND(m_cond)                                                                               \
	if (m_cond) {                                                                                           \
		::godot::_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true."); \
		return;                                                                                             \
	}
// m_retval is evaluated only when the condition holds, after the report.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                   \
	if (m_cond) {                                                                                           \
		::godot::_err_print_error(__FUNCTION__, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true."); \
		return m_retval;                                                                                    \
	}
// The report shows the whole comparison: for p_node it reads "(p_node) == nullptr".
#define ERR_FAIL_NULL(m_param) ERR_FAIL_COND((m_param) == nullptr)
#define ERR_FAIL_NULL_V(m_param, m_retval) ERR_FAIL_COND_V((m_param) == nullptr, m_retval)
// std::abort ends the process without running destructors, so the report has to come first.
#define CRASH_COND_MSG(m_cond, m_msg)                                                                       \
	if (m_cond) {                                                                                           \
		::godot::_err_print_fatal(__FUNCTION__, __FILE__, __LINE__, "FATAL: Condition \"" #m_cond "\" is true.", m_msg); \
		std::abort();                                                                                       \
	}
#define CRASH_COND(m_cond) CRASH_COND_MSG(m_cond, "")
