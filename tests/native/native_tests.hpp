// The test build's engine class: the lane's native group adds one to the tree and calls
// run(suite); it plays that suite's cases one after the other, each printing its result line,
// and emits `finished` after the last.
#pragma once

#include "case.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <optional>

namespace quillmoor::native {

struct Suite;

class NativeTests : public godot::Node {
	GDCLASS(NativeTests, godot::Node)

	std::optional<Task> playing;

	Task play(const Suite &p_suite);

protected:
	static void _bind_methods();

public:
	// Starts the suite of that name; false when there is none, or one is playing already.
	bool run(const godot::String &p_suite);
	godot::PackedStringArray suiteNames() const;
	void bindUnregisteredClass();
};

} // namespace quillmoor::native
