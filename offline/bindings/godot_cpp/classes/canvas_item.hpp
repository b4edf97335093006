// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/canvas_item.hpp>.
#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

// Keeps one visibility flag per item. Hiding a parent leaves its children's flags alone, so
// is_visible can still be true for them.
class CanvasItem : public Node {
	GDEXTENSION_CLASS(CanvasItem, Node)

	bool visible = true;

public:
	void set_visible(bool p_visible) { visible = p_visible; }
	bool is_visible() const { return visible; }
	bool is_visible_in_tree() const;
	void show() { visible = true; }
	void hide() { visible = false; }

protected:
	static void _bind_methods();
};

} // namespace godot
