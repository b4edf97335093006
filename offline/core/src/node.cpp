#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <offline/core.hpp>

#include <offline/text.hpp>

#include <core/class_info.hpp>
#include <core/deferred_queues.hpp>
#include <core/object_access.hpp>
#include <core/property_row.hpp>
#include <core/scene_access.hpp>
#include <core/scene_instances.hpp>

#include <algorithm>
#include <atomic>

namespace godot {

Node::Node() {}

Node::~Node() {
	// memdelete() frees the children and leaves the parent before the destructor runs.
	for (Node *child : children) {
		child->parent = nullptr;
	}
	offline::scene::release(scene_bytes);
}

void Node::_notificationv(int32_t p_what, bool p_reversed) {
	if (p_what == NOTIFICATION_PREDELETE) {
		free_subtree();
	}
	Object::_notificationv(p_what, p_reversed);
}

// Before a node goes it leaves its parent and frees its children, last first.
void Node::free_subtree() {
	if (parent) {
		parent->remove_child(this);
	}
	while (!children.empty()) {
		memdelete(children.back());
	}
}

namespace {

// Below this many children a scan is cheaper than keeping a map of their names.
constexpr size_t children_before_name_index = 16;

// Changes whenever a node's process mode or place in a tree changes, so that each node's
// resolved process mode is worked out again at most once per change.
uint64_t tree_shape = 1;

void tree_shape_changed() {
	tree_shape++;
}

} // namespace

Node *Node::find_child_named(const StringName &p_name) const {
	if (children_by_name) {
		offline::tree_work().sibling_visits++;
		auto it = children_by_name->find(p_name);
		return it == children_by_name->end() ? nullptr : it->second;
	}
	for (Node *child : children) {
		offline::tree_work().sibling_visits++;
		if (child->name == p_name) {
			return child;
		}
	}
	return nullptr;
}

bool Node::has_child_named(const StringName &p_name, const Node *p_except) const {
	const Node *found = find_child_named(p_name);
	return found && found != p_except;
}

void Node::index_child_name(Node *p_child) {
	if (children_by_name) {
		children_by_name->emplace(p_child->name, p_child);
	} else if (children.size() > children_before_name_index) {
		children_by_name = std::make_unique<std::unordered_map<StringName, Node *>>();
		for (Node *child : children) {
			children_by_name->emplace(child->name, child);
		}
	}
}

void Node::unindex_child_name(const Node *p_child) {
	if (children_by_name) {
		children_by_name->erase(p_child->name);
	}
}

// A serial number shared by all nodes, as the engine numbers generated names, so that adding
// many children of one name costs one sibling check each.
StringName Node::unique_child_name(const StringName &p_wanted) const {
	static std::atomic<uint64_t> serial { 2 };
	const std::string base = offline::std_string(p_wanted);
	for (;;) {
		StringName candidate("@" + base + "@" + std::to_string(serial.fetch_add(1)));
		if (!has_child_named(candidate, nullptr)) {
			return candidate;
		}
	}
}

void Node::set_name(const String &p_name) {
	StringName wanted(p_name);
	if (parent && parent->has_child_named(wanted, this)) {
		wanted = parent->unique_child_name(wanted);
	}
	if (parent) {
		parent->unindex_child_name(this);
	}
	name = wanted;
	if (parent) {
		parent->index_child_name(this);
	}
	// As in the engine, a rename is reported by the node itself and only inside the tree.
	if (tree) {
		static const StringName renamed("renamed");
		emit_signal(renamed);
	}
}

// The engine reports every change to the list of children, in the tree or out of it.
void Node::children_changed() {
	ObjectAccess::notify(this, NOTIFICATION_CHILD_ORDER_CHANGED);
	static const StringName child_order_changed("child_order_changed");
	emit_signal(child_order_changed);
}

// The tree's walks recurse, as the engine's do, so a tree is kept shallow enough for the
// stack: this node's levels from the top plus p_child's own levels.
bool Node::fits_depth_limit(const Node *p_child) const {
	int levels = 0;
	for (const Node *n = this; n; n = n->parent) {
		levels++;
	}
	std::vector<std::pair<const Node *, int>> pending { { p_child, 1 } };
	while (!pending.empty()) {
		auto [node, below] = pending.back();
		pending.pop_back();
		if (levels + below > offline::max_tree_depth) {
			return false;
		}
		for (const Node *child : node->children) {
			pending.emplace_back(child, below + 1);
		}
	}
	return true;
}

void Node::add_child(Node *p_node, bool, InternalMode) {
	ERR_FAIL_NULL(p_node);
	if (p_node == this) {
		ERR_PRINT("Can't add child to itself.");
		return;
	}
	if (p_node->parent) {
		ERR_PRINT((std::string("Can't add child '") + offline::std_string(p_node->name) + "' to '" +
				   offline::std_string(name) + "', already has a parent '" + offline::std_string(p_node->parent->name) +
				   "'.")
						  .c_str());
		return;
	}
	if (p_node->is_ancestor_of(this)) {
		ERR_PRINT("Can't add an ancestor as a child.");
		return;
	}
	if (!fits_depth_limit(p_node)) {
		ERR_PRINT((std::string("Can't add child '") + offline::std_string(p_node->name) + "' to '" +
				   offline::std_string(name) + "': the tree would be more than " +
				   std::to_string(offline::max_tree_depth) + " levels deep.")
						  .c_str());
		offline_detail::queue_refused_child(p_node->get_instance_id());
		return;
	}
	if (p_node->name.is_empty()) {
		p_node->name = unique_child_name(ObjectAccess::class_name(p_node));
	} else if (has_child_named(p_node->name, nullptr)) {
		p_node->name = unique_child_name(p_node->name);
	}
	p_node->parent = this;
	p_node->index_in_parent = children.size();
	children.push_back(p_node);
	index_child_name(p_node);
	tree_shape_changed();
	const uint64_t self = get_instance_id();
	if (tree) {
		SceneAccess::tree_changed(tree);
		p_node->propagate_enter_tree(tree);
		p_node->propagate_ready();
	}
	// The new child's callbacks may have freed this node.
	if (ObjectDB::get_instance(self)) {
		children_changed();
	}
}

void Node::remove_child(Node *p_node) {
	ERR_FAIL_NULL(p_node);
	if (p_node->parent != this) {
		ERR_PRINT("Cannot remove child: not a child of this node.");
		return;
	}
	if (tree) {
		p_node->propagate_exit_tree();
		SceneAccess::tree_changed(tree);
	}
	// A callback on the way out may have moved the node already.
	if (p_node->parent == this) {
		const size_t index = p_node->index_in_parent;
		children.erase(children.begin() + std::ptrdiff_t(index));
		for (size_t i = index; i < children.size(); i++) {
			offline::tree_work().sibling_visits++;
			children[i]->index_in_parent = i;
		}
		unindex_child_name(p_node);
		p_node->parent = nullptr;
		tree_shape_changed();
		children_changed();
	}
	if (ObjectDB::get_instance(p_node->get_instance_id())) {
		static const StringName tree_exited("tree_exited");
		p_node->emit_signal(tree_exited);
	}
}

void Node::reparent(Node *p_new_parent, bool p_keep_global_transform) {
	ERR_FAIL_NULL(p_new_parent);
	ERR_FAIL_NULL(parent);
	Node2D *self2d = Object::cast_to<Node2D>(this);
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
			current = current->parent;
			continue;
		}
		current = current->find_child_named(part);
	}
	return const_cast<Node *>(current);
}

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
		path = "/" + offline::std_string(n->name) + path;
	}
	return NodePath(path.c_str());
}

void Node::queue_free() {
	offline_detail::queue_delete(get_instance_id());
}

void Node::set_tree(SceneTree *p_tree) {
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
	return child && child->parent == this ? child : nullptr;
}

void Node::propagate_enter_tree(SceneTree *p_tree) {
	tree = p_tree;
	ObjectAccess::notify(this, NOTIFICATION_ENTER_TREE);
	_enter_tree();
	static const StringName tree_entered("tree_entered");
	emit_signal(tree_entered);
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
	if (ready_requested && tree) {
		ready_requested = false;
		ready_done = true;
		_ready();
		static const StringName ready("ready");
		emit_signal(ready);
	}
}

void Node::propagate_exit_tree() {
	const std::vector<uint64_t> ids = child_ids();
	for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
		if (Node *child = child_still_here(*it)) {
			child->propagate_exit_tree();
		}
	}
	_exit_tree();
	static const StringName tree_exiting("tree_exiting");
	emit_signal(tree_exiting);
	ObjectAccess::notify(this, NOTIFICATION_EXIT_TREE);
	tree = nullptr;
}

void Node::set_process_mode(ProcessMode p_mode) {
	process_mode = p_mode;
	tree_shape_changed();
}

// Walks up to the first node whose mode is known for the current tree shape, or that sets its
// own, then records the answer on the way: a walk over the tree in order looks one node up.
Node::ProcessMode Node::effective_process_mode() const {
	const Node *n = this;
	while (n && n->resolved_for != tree_shape && n->process_mode == PROCESS_MODE_INHERIT) {
		offline::tree_work().process_mode_visits++;
		n = n->parent;
	}
	ProcessMode mode = PROCESS_MODE_PAUSABLE;
	if (n) {
		mode = n->resolved_for == tree_shape ? n->resolved_mode : n->process_mode;
	}
	for (const Node *m = this; m != n; m = m->parent) {
		m->resolved_mode = mode;
		m->resolved_for = tree_shape;
	}
	return mode;
}

bool Node::can_process(bool p_paused) const {
	switch (effective_process_mode()) {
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

void Node::_bind_methods() {
	ClassDB::add_signal("Node", MethodInfo("ready"));
	ClassDB::add_signal("Node", MethodInfo("tree_entered"));
	ClassDB::add_signal("Node", MethodInfo("tree_exiting"));
	ClassDB::add_signal("Node", MethodInfo("tree_exited"));
	ClassDB::add_signal("Node", MethodInfo("renamed"));
	ClassDB::add_signal("Node", MethodInfo("child_order_changed"));
	offline_detail::add_property<&Node::get_name, &Node::set_name>("Node", PropertyInfo(Variant::STRING_NAME, "name"));
	offline_detail::add_property<&Node::get_process_mode, &Node::set_process_mode>(
			"Node", PropertyInfo(Variant::INT, "process_mode"));
	offline_detail::add_engine_method("Node", "queue_free", [](Object *p_node, const Variant **, int, Variant &) {
		static_cast<Node *>(p_node)->queue_free();
		return true;
	});
	offline_detail::add_engine_method(
			"Node", "add_child", [](Object *p_node, const Variant **p_args, int p_argcount, Variant &) {
				if (p_argcount < 1) {
					return false;
				}
				static_cast<Node *>(p_node)->add_child(Object::cast_to<Node>(static_cast<Object *>(*p_args[0])));
				return true;
			});
	offline_detail::add_engine_method(
			"Node", "get_child_count", [](Object *p_node, const Variant **, int, Variant &r_ret) {
				r_ret = int64_t(static_cast<Node *>(p_node)->get_child_count());
				return true;
			});
}

} // namespace godot

namespace offline {

TreeWork &tree_work() {
	static TreeWork work;
	return work;
}

} // namespace offline
