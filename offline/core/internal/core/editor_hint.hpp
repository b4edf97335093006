// The editor switch of the Engine singleton, which Godot sets itself and the bindings only read.
#pragma once

#include <godot_cpp/classes/engine.hpp>

namespace godot {

class EditorHint {
public:
	static void set(Engine *p_engine, bool p_enabled) { p_engine->editor_hint = p_enabled; }
};

} // namespace godot
