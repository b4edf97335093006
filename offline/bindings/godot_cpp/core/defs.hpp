// Offline engine's stand-in for godot-cpp's <godot_cpp/core/defs.hpp>.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#else
#define GDE_EXPORT __attribute__((visibility("default")))
#endif

#define _FORCE_INLINE_ inline
// The double negation turns a pointer or a count such as 4 into 0 or 1, the value the hint
// compares.
#define unlikely(x) __builtin_expect(!!(x), 0)
#define likely(x) __builtin_expect(!!(x), 1)
