// A farm hand: walks between its wheat field and storage and reports each delivery.
#pragma once

#include <godot_cpp/classes/character_body2d.hpp>

namespace quillmoor {

class Worker : public godot::CharacterBody2D {
	GDCLASS(Worker, godot::CharacterBody2D)

protected:
	static void _bind_methods();
};

} // namespace quillmoor
