// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/control.hpp>.
#pragma once

#include <godot_cpp/classes/canvas_item.hpp>

namespace godot {

// Stores a position of its own: Control derives from CanvasItem, not Node2D, so code handling
// Node2D positions doesn't reach it.
class Control : public CanvasItem {
	GDEXTENSION_CLASS(Control, CanvasItem)

	Vector2 offset_position;

public:
	Vector2 get_position() const { return offset_position; }
	void set_position(const Vector2 &p_position) { offset_position = p_position; }

protected:
	static void _bind_methods();
};

} // namespace godot
