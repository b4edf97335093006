// A hint that memory is about to be read, in the form each compiler takes it.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

namespace quillmoor {

// Starts bringing p_address's cache line in, so that its miss overlaps with other work. Only a
// hint: where the compiler takes none, it does nothing.
inline void prefetch(const void *p_address) {
#if defined(__GNUC__) || defined(__clang__)
	__builtin_prefetch(p_address);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
	_mm_prefetch(static_cast<const char *>(p_address), _MM_HINT_T0);
#else
	(void)p_address;
#endif
}

} // namespace quillmoor
