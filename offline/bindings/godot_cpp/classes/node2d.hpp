// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/node2d.hpp>.
#pragma once

#include <godot_cpp/classes/canvas_item.hpp>

namespace godot {

// Positions only: the offline engine has no rotation or scale.
class Node2D : public CanvasItem {
	GDEXTENSION_CLASS(Node2D, CanvasItem)

	Vector2 position;

public:
	void set_position(const Vector2 &p_position) { position = p_position; }
	Vector2 get_position() const { return position; }
	void set_global_position(const Vector2 &p_position);
	Vector2 get_global_position() const;
	Vector2 to_local(const Vector2 &p_global_point) const { return p_global_point - get_global_position(); }
	Vector2 to_global(const Vector2 &p_local_point) const { return p_local_point + get_global_position(); }
	void translate(const Vector2 &p_offset) { position += p_offset; }

protected:
	static void _bind_methods();
};

} // namespace godot
