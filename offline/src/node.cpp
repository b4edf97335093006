/*
 * Keeps the node tree: who owns whom, sibling names, entry to and exit from the scene tree, and
 * properties reached by name. Adding a child to a node in the tree sends the whole new subtree
 * through enter, parents first, and then through ready, children first; removal runs exit,
 * children first. The tree pointer of each node is set before its enter callbacks and cleared
 * after its exit callbacks. Property access starts at the most derived class and is handed up
 * until one knows the name. Viewport input walks the same tree backwards.
 */
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "engine_internal.hpp"

#include <algorithm>
#include <atomic>

namespace godot {

Node::Node() {}

Node::~Node() {
	// memdelete() frees the children and leaves the parent before the destructor runs.
	for (Node *child : children) {
		// Children still listed here outlive this node, so their link to it must not dangle.
		child->parent = nullptr;
	}
}

void Node::_offline_predelete() {
	// Leaving the parent first lets the exit callbacks run while the children still exist.
	if (parent) {
		parent->remove_child(this);
	}
	// Deleting a child makes it leave this node through remove_child(), which shortens the list
	// and so ends the loop.
	while (!children.empty()) {
		Node *child = children.back();
		memdelete(child);
	}
}

// p_except lets a node being renamed ignore itself, so that setting its present name again causes
// no clash.
bool Node::has_child_named(const StringName &p_name, const Node *p_except) const {
	for (const Node *child : children) {
		if (child != p_except && child->name == p_name) {
			return true;
		}
	}
	return false;
}

// A serial number shared by all nodes, as the engine numbers generated names, so that adding
// many children of one name costs one sibling check each.
StringName Node::unique_child_name(const StringName &p_wanted) const {
	static std::atomic<uint64_t> serial { 2 };
	const std::string base = p_wanted.std_string();
	for (;;) {
		// The first clash on "Enemy" gives "@Enemy@2". Each try uses up a number, so a taken name
		// leads to the next one.
		StringName candidate("@" + base + "@" + std::to_string(serial.fetch_add(1)));
		if (!has_child_named(candidate, nullptr)) {
			return candidate;
		}
	}
}

void Node::set_name(const String &p_name) {
	StringName wanted(p_name);
	// A node without a parent takes the name as it is; add_child() makes it unique later if a
	// sibling has it.
	if (parent && parent->has_child_named(wanted, this)) {
		wanted = parent->unique_child_name(wanted);
	}
	name = wanted;
}

void Node::add_child(Node *p_node, bool, InternalMode) {
	ERR_FAIL_NULL(p_node);
	if (p_node == this) {
		ERR_PRINT("Can't add child to itself.");
		return;
	}
	if (p_node->parent) {
		ERR_PRINT((std::string("Can't add child '") + p_node->name.std_string() + "' to '" + name.std_string() +
				   "', already has a parent '" + p_node->parent->name.std_string() + "'.")
						  .c_str());
		return;
	}
	// Without this test the parent links would form a ring, and the walks up to the root would not
	// end.
	if (p_node->is_ancestor_of(this)) {
		ERR_PRINT("Can't add an ancestor as a child.");
		return;
	}
	if (p_node->name.is_empty()) {
		p_node->name = unique_child_name(p_node->_get_class_namev());
	} else if (has_child_named(p_node->name, nullptr)) {
		p_node->name = unique_child_name(p_node->name);
	}
	p_node->parent = this;
	children.push_back(p_node);
	// The whole subtree enters before any of it becomes ready, so _ready() can count on nodes
	// further down. When this node is outside the tree, both wait until it enters.
	if (tree) {
		tree->_tree_changed();
		p_node->propagate_enter_tree(tree);
		p_node->propagate_ready();
	}
}

void Node::remove_child(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	auto it = std::find(children.begin(), children.end(), p_node);
	if (it == children.end()) {
		ERR_PRINT("Cannot remove child: not a child of this node.");
		return;
	}
	// The parent link is still in place during the exit walk, so callbacks can reach the parent.
	if (tree) {
		p_node->propagate_exit_tree();
		tree->_tree_changed();
	}
	it = std::find(children.begin(), children.end(), p_node);
	children.erase(it);
	p_node->parent = nullptr;
	if (ObjectDB::get_instance(p_node->get_instance_id())) {
		p_node->emit_signal("tree_exited");
	}
}

void Node::reparent(Node *p_new_parent, bool p_keep_global_transform) {
	ERR_FAIL_NULL(p_new_parent);
	ERR_FAIL_NULL(parent);
	Node2D *self2d = Object::cast_to<Node2D>(this);
	// Read before the removal, because the global position is summed over the parents. Setting it
	// again after the move gives a new local one: global (50, 0) under a parent at (20, 0) becomes
	// (30, 0).
	Vector2 global = self2d ? self2d->get_global_position() : Vector2();
	parent->remove_child(this);
	p_new_parent->add_child(this);
	if (self2d && p_keep_global_transform) {
		self2d->set_global_position(global);
	}
}

int32_t Node::get_child_count(bool) const {
	return int32_t(children.size());
}

Node *Node::get_child(int32_t p_idx, bool) const {
	// Negative indexes count from the end: with three children -1 is the last, while -4 becomes -1
	// and is refused.
	if (p_idx < 0) {
		p_idx += int32_t(children.size());
	}
	if (p_idx < 0 || p_idx >= int32_t(children.size())) {
		ERR_PRINT("Index out of bounds.");
		return nullptr;
	}
	return children[size_t(p_idx)];
}

Node *Node::get_node_or_null(const NodePath &p_path) const {
	const Node *current = this;
	int64_t first = 0;
	if (p_path.is_absolute()) {
		// An absolute path must begin with the name of the root. That name is used up here, so the
		// walk starts at the root with the second name.
		if (!tree || p_path.get_name_count() == 0 || p_path.get_name(0) != tree->get_root()->get_name()) {
			return nullptr;
		}
		current = tree->get_root();
		first = 1;
	}
	static const StringName dot(".");
	static const StringName dotdot("..");
	for (int64_t i = first; i < p_path.get_name_count() && current; i++) {
		StringName part = p_path.get_name(i);
		if (part == dot) {
			continue;
		}
		if (part == dotdot) {
			// Going above the topmost node makes current null, which ends the loop and gives a
			// null result.
			current = current->parent;
			continue;
		}
		const Node *next = nullptr;
		for (const Node *child : current->children) {
			if (child->name == part) {
				next = child;
				break;
			}
		}
		current = next;
	}
	return const_cast<Node *>(current);
}

// Starts at the parent, so a node is not its own ancestor, and null gives false.
bool Node::is_ancestor_of(Node *p_node) const {
	for (Node *n = p_node ? p_node->parent : nullptr; n; n = n->parent) {
		if (n == this) {
			return true;
		}
	}
	return false;
}

NodePath Node::get_path() const {
	if (!tree) {
		ERR_PRINT("Cannot get path of node as it is not in a scene tree.");
		return NodePath();
	}
	std::string path;
	for (const Node *n = this; n; n = n->parent) {
		path = "/" + n->name.std_string() + path;
	}
	return NodePath(path.c_str());
}

void Node::queue_free() {
	// Hands over the id and not the pointer, so the request does not depend on the node still
	// existing later.
	offline_detail::queue_delete(get_instance_id());
}

void Node::_set_tree(SceneTree *p_tree) {
	if (p_tree) {
		propagate_enter_tree(p_tree);
		propagate_ready();
	} else if (tree) {
		propagate_exit_tree();
	}
}

// Callbacks on the way may free or move any child, so the walks hold ids, not pointers.
std::vector<uint64_t> Node::child_ids() const {
	std::vector<uint64_t> ids;
	ids.reserve(children.size());
	for (const Node *child : children) {
		ids.push_back(child->get_instance_id());
	}
	return ids;
}

Node *Node::child_still_here(uint64_t p_id) const {
	Node *child = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
	// A child that was freed or moved to another parent during a callback is passed over.
	return child && child->parent == this ? child : nullptr;
}

void Node::propagate_enter_tree(SceneTree *p_tree) {
	// Set before the callbacks, so that they can already use the tree.
	tree = p_tree;
	_offline_enter_tree();
	_enter_tree();
	emit_signal("tree_entered");
	for (uint64_t id : child_ids()) {
		if (Node *child = child_still_here(id)) {
			child->propagate_enter_tree(p_tree);
		}
	}
}

void Node::propagate_ready() {
	for (uint64_t id : child_ids()) {
		Node *child = child_still_here(id);
		if (child && child->tree) {
			child->propagate_ready();
		}
	}
	// The request is cleared before _ready() runs, so a nested walk started from there does not
	// call it again. Entering the tree once more does not repeat it unless a new request is made.
	if (ready_requested && tree) {
		ready_requested = false;
		ready_done = true;
		_ready();
		emit_signal("ready");
	}
}

void Node::propagate_exit_tree() {
	const std::vector<uint64_t> ids = child_ids();
	// The reverse of entering: last child first, and children before their parent.
	for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
		if (Node *child = child_still_here(*it)) {
			child->propagate_exit_tree();
		}
	}
	_exit_tree();
	emit_signal("tree_exiting");
	_offline_exit_tree();
	tree = nullptr;
}

bool Node::_can_process(bool p_paused) const {
	const Node *n = this;
	// Climbs to the nearest ancestor with a mode of its own. A child that inherits from a
	// PROCESS_MODE_ALWAYS parent runs during a pause; if everything up to the top inherits, the
	// node is pausable.
	while (n && n->process_mode == PROCESS_MODE_INHERIT) {
		n = n->parent;
	}
	ProcessMode mode = n ? n->process_mode : PROCESS_MODE_PAUSABLE;
	switch (mode) {
		case PROCESS_MODE_ALWAYS:
			return true;
		case PROCESS_MODE_DISABLED:
			return false;
		case PROCESS_MODE_WHEN_PAUSED:
			return p_paused;
		default:
			return !p_paused;
	}
}

// End of the property chain: false here means that no class knew the name.
bool Node::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "name") {
		set_name(p_value);
		return true;
	}
	if (p_name == "process_mode") {
		process_mode = ProcessMode(int64_t(p_value));
		return true;
	}
	return false;
}

bool Node::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "name") {
		r_value = name;
		return true;
	}
	if (p_name == "process_mode") {
		r_value = int64_t(process_mode);
		return true;
	}
	return false;
}

bool Node::_offline_call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret) {
	// Cleared first, so methods without a result return nil.
	r_ret = Variant();
	if (p_method == "queue_free") {
		queue_free();
		return true;
	}
	if (p_method == "add_child" && p_argcount >= 1) {
		add_child(Object::cast_to<Node>(static_cast<Object *>(*p_args[0])));
		return true;
	}
	if (p_method == "get_child_count") {
		r_ret = int64_t(children.size());
		return true;
	}
	return false;
}

// CanvasItem, Node2D, Control, Label, Sprite2D.

bool CanvasItem::is_visible_in_tree() const {
	// A hidden item hides all below it, even across plain nodes in between. A node outside the
	// tree is not visible whatever its flags say.
	for (const Node *n = this; n; n = n->get_parent()) {
		const CanvasItem *item = Object::cast_to<CanvasItem>(n);
		if (item && !item->visible) {
			return false;
		}
	}
	return is_inside_tree();
}

bool CanvasItem::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "visible") {
		visible = p_value;
		return true;
	}
	return Node::_offline_set(p_name, p_value);
}

bool CanvasItem::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "visible") {
		r_value = visible;
		return true;
	}
	return Node::_offline_get(p_name, r_value);
}

Vector2 Node2D::get_global_position() const {
	// Only positions are added; rotation and scale play no part.
	Vector2 global = position;
	for (const Node *n = get_parent(); n; n = n->get_parent()) {
		if (const Node2D *n2d = Object::cast_to<Node2D>(n)) {
			global += n2d->position;
		} else if (Object::cast_to<CanvasItem>(n) == nullptr) {
			break; // a plain Node or a canvas layer starts a new coordinate space
		}
	}
	return global;
}

void Node2D::set_global_position(const Vector2 &p_position) {
	// Shifts the local position by the global difference: at local 10 and global 30, a target of
	// 50 gives local 30.
	position += p_position - get_global_position();
}

bool Node2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "position") {
		position = p_value;
		return true;
	}
	if (p_name == "global_position") {
		set_global_position(p_value);
		return true;
	}
	return CanvasItem::_offline_set(p_name, p_value);
}

bool Node2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "position") {
		r_value = position;
		return true;
	}
	if (p_name == "global_position") {
		r_value = get_global_position();
		return true;
	}
	return CanvasItem::_offline_get(p_name, r_value);
}

bool Control::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "position") {
		offset_position = p_value;
		return true;
	}
	if (p_name == "offset_left") {
		offset_position.x = p_value;
		return true;
	}
	if (p_name == "offset_top") {
		offset_position.y = p_value;
		return true;
	}
	// Accepted so that setting them succeeds, but the values are not kept.
	if (p_name == "offset_right" || p_name == "offset_bottom") {
		return true;
	}
	return CanvasItem::_offline_set(p_name, p_value);
}

bool Control::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "position") {
		r_value = offset_position;
		return true;
	}
	return CanvasItem::_offline_get(p_name, r_value);
}

bool Label::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "text") {
		text = p_value;
		return true;
	}
	return Control::_offline_set(p_name, p_value);
}

bool Label::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "text") {
		r_value = text;
		return true;
	}
	return Control::_offline_get(p_name, r_value);
}

bool Sprite2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "texture") {
		texture = Ref<Texture2D>(p_value);
		return true;
	}
	return Node2D::_offline_set(p_name, p_value);
}

bool Sprite2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "texture") {
		r_value = texture;
		return true;
	}
	return Node2D::_offline_get(p_name, r_value);
}

void Viewport::push_input(const Ref<InputEvent> &p_event, bool) {
	ERR_FAIL_COND(p_event.is_null());
	SceneTree *scene_tree = get_tree();
	ERR_FAIL_NULL(scene_tree);
	std::vector<std::pair<Node *, uint64_t>> order;
	std::vector<Node *> stack { this };
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		// The id is kept beside the pointer because a handler may free nodes that are still to
		// come. The id is looked up before the pointer is used.
		order.emplace_back(n, n->get_instance_id());
		const auto &kids = n->_children();
		// Pushed in reverse so that the first child is popped first. With children A and B, and A1
		// under A, the order is root, A, A1, B; delivery runs backwards as B, A1, A, root, until
		// one handles the event.
		for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
			stack.push_back(*it);
		}
	}
	input_handled = false;
	for (auto it = order.rbegin(); it != order.rend() && !input_handled; ++it) {
		if (ObjectDB::get_instance(it->second) != it->first || !it->first->is_inside_tree()) {
			continue;
		}
		if (it->first->_can_process(scene_tree->is_paused())) {
			it->first->_unhandled_input(p_event);
		}
	}
}

} // namespace godot
