// Whether the library's virtual overrides may act: in the editor every class stays inert.
#pragma once

#include <godot_cpp/classes/engine.hpp>

namespace quillmoor {

// Asked anew on every call: the engine answers differently in the editor and in a game.
inline bool overridesEnabled() {
	return !godot::Engine::get_singleton()->is_editor_hint();
}

} // namespace quillmoor
