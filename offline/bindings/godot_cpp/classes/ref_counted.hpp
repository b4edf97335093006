// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/ref_counted.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>

#include <atomic>

namespace godot {

class RefCounted : public Object {
	GDEXTENSION_CLASS(RefCounted, Object)

	// As in the engine: a new object counts one, and the first reference taken consumes it.
	std::atomic<uint32_t> refcount { 1 };
	std::atomic<uint32_t> refcount_init { 1 };

public:
	bool init_ref();
	bool reference();
	bool unreference();
	int32_t get_reference_count() const { return int32_t(refcount.load()); }
};

} // namespace godot
