// Input: which actions an event matches, and its dispatch down the tree.
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <core/scene_access.hpp>

#include <utility>
#include <vector>

namespace godot {

bool InputEvent::is_action(const StringName &p_action, bool p_exact_match) const {
	return matches_action(p_action, p_exact_match);
}

bool InputEvent::is_action_pressed(const StringName &p_action, bool p_allow_echo, bool p_exact_match) const {
	// Repeats from a held key are turned down unless p_allow_echo is set.
	return matches_action(p_action, p_exact_match) && is_pressed() && (p_allow_echo || !is_echo());
}

bool InputEvent::is_action_released(const StringName &p_action, bool p_exact_match) const {
	// The match is needed as well, or an unrelated event that is not pressed would count as a
	// release.
	return matches_action(p_action, p_exact_match) && !is_pressed();
}

// The default input map's keys for the actions the offline engine knows.
bool InputEventKey::matches_action(const StringName &p_action, bool p_exact_match) const {
	// Shift+Enter is "ui_accept" only when an exact match is not asked for.
	if (p_exact_match && (is_alt_pressed() || is_shift_pressed() || is_ctrl_pressed())) {
		return false;
	}
	if (p_action == "ui_cancel") {
		return keycode == KEY_ESCAPE;
	}
	if (p_action == "ui_accept") {
		return keycode == KEY_ENTER || keycode == KEY_SPACE;
	}
	return false;
}

// Offers the event to this viewport's subtree in reverse tree order until input_handled is set.
// For a root with children A and B, where A has a child A1, the order is B, A1, A, root.
void Viewport::push_input(const Ref<InputEvent> &p_event, bool) {
	ERR_FAIL_COND(p_event.is_null());
	SceneTree *scene_tree = get_tree();
	ERR_FAIL_NULL(scene_tree);
	std::vector<std::pair<Node *, uint64_t>> order;
	std::vector<Node *> stack { this };
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		order.emplace_back(n, n->get_instance_id());
		const auto &kids = SceneAccess::children(n);
		// Pushed last to first, so that the first child is popped first and the list runs parent
		// before children.
		for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
			stack.push_back(*it);
		}
	}
	input_handled = false;
	for (auto it = order.rbegin(); it != order.rend() && !input_handled; ++it) {
		// A handler may have freed or removed nodes still to come. The id is looked up first, so
		// the pointer of a freed node is compared but not followed.
		if (ObjectDB::get_instance(it->second) != it->first || !it->first->is_inside_tree()) {
			continue;
		}
		// The pause state is read again for each node, so a handler that pauses the tree affects
		// the nodes after it.
		if (SceneAccess::can_process(it->first, scene_tree->is_paused())) {
			it->first->_unhandled_input(p_event);
		}
	}
}

} // namespace godot
