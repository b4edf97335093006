/*
 * Keeps an item's own visible flag, which set_visible, show and hide write.
 */
#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class CanvasItem : public Node {
	GDOFFLINE_ENGINE_CLASS(CanvasItem, Node)

	bool visible = true;

public:
	void set_visible(bool p_visible) { visible = p_visible; }
	// Reads this item's flag alone, so hiding a parent does not change the answer.
	bool is_visible() const { return visible; }
	bool is_visible_in_tree() const;
	void show() { visible = true; }
	void hide() { visible = false; }

protected:
	bool _offline_set(const StringName &p_name, const Variant &p_value) override;
	bool _offline_get(const StringName &p_name, Variant &r_value) const override;
};

} // namespace godot
