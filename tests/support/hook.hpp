// A node that runs a test's action each time a signal connected to fire() arrives.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <functional>

namespace quillmoor::testing {

class Hook : public godot::Node {
	GDCLASS(Hook, godot::Node)

public:
	std::function<void()> action;
	int calls = 0;
	void fire() {
		calls++;
		if (action) {
			action();
		}
	}

protected:
	static void _bind_methods() {}
};

// Once the library is loaded; later calls do nothing.
inline void registerHook() {
	if (!godot::ClassDB::class_exists("Hook")) {
		godot::ClassDB::register_class<Hook>();
	}
}

} // namespace quillmoor::testing
