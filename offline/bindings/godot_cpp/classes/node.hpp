// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/node.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <memory>
#include <unordered_map>
#include <vector>

namespace godot {

// Holds the scene hierarchy: a node points to its parent, its children in order and the tree it is
// inside, and the private propagate methods carry entering, readiness and leaving through a
// subtree. The parent, owner, tree and child links are plain pointers that hold no count, so none
// of them keeps a node alive. Per-node switches and the process mode sit beside the virtual
// callbacks, which do nothing unless a class overrides them.
class InputEvent;
class SceneTree;

class Node : public Object {
	GDEXTENSION_CLASS(Node, Object)

public:
	enum InternalMode {
		INTERNAL_MODE_DISABLED = 0,
		INTERNAL_MODE_FRONT = 1,
		INTERNAL_MODE_BACK = 2,
	};
	enum ProcessMode {
		PROCESS_MODE_INHERIT = 0,
		PROCESS_MODE_PAUSABLE = 1,
		PROCESS_MODE_WHEN_PAUSED = 2,
		PROCESS_MODE_ALWAYS = 3,
		PROCESS_MODE_DISABLED = 4,
	};

	Node();
	~Node() override;

	void set_name(const String &p_name);
	StringName get_name() const { return name; }
	void add_child(Node *p_node, bool p_force_readable_name = false, InternalMode p_internal = INTERNAL_MODE_DISABLED);
	void remove_child(Node *p_node);
	void reparent(Node *p_new_parent, bool p_keep_global_transform = true);
	int32_t get_child_count(bool p_include_internal = false) const;
	Node *get_child(int32_t p_idx, bool p_include_internal = false) const;
	Node *get_node_or_null(const NodePath &p_path) const;
	// Gives null both when the path finds nothing and when the node found is not a T, because
	// cast_to passes null through.
	template <typename T> T *get_node(const NodePath &p_path) const {
		return Object::cast_to<T>(get_node_or_null(p_path));
	}
	Node *get_parent() const { return parent; }
	// The tree pointer doubles as the inside flag, so get_tree gives null exactly when this is
	// false.
	bool is_inside_tree() const { return tree != nullptr; }
	bool is_ancestor_of(Node *p_node) const;
	bool is_node_ready() const { return ready_done; }
	NodePath get_path() const;
	void set_owner(Node *p_owner) { owner = p_owner; }
	Node *get_owner() const { return owner; }
	void set_physics_process(bool p_enable) { physics_processing = p_enable; }
	bool is_physics_processing() const { return physics_processing; }
	void set_process(bool p_enable) { processing = p_enable; }
	bool is_processing() const { return processing; }
	void set_process_mode(ProcessMode p_mode);
	ProcessMode get_process_mode() const { return process_mode; }
	SceneTree *get_tree() const { return tree; }
	void queue_free();
	// Only sets the flag, which also starts true; _ready is not run here and is_node_ready keeps
	// its answer.
	void request_ready() { ready_requested = true; }

	// ClassDB finds overrides by the class that &T::_process and &T::_physics_process belong to:
	// without an override that is Node, and the bit stays clear. A class overriding only
	// _physics_process gets 0 | 2 = 2. Declaring these defaults in another class would make all
	// classes look like overriders.
	virtual void _process(double p_delta) { (void)p_delta; }
	virtual void _physics_process(double p_delta) { (void)p_delta; }
	virtual void _enter_tree() {}
	virtual void _exit_tree() {}
	virtual void _ready() {}
	virtual void _unhandled_input(const Ref<InputEvent> &p_event) { (void)p_event; }

	static const int NOTIFICATION_ENTER_TREE = 10;
	static const int NOTIFICATION_EXIT_TREE = 11;
	static const int NOTIFICATION_CHILD_ORDER_CHANGED = 24;

protected:
	void _notificationv(int32_t p_what, bool p_reversed = false) override;
	static void _bind_methods();

private:
	friend class SceneAccess;

	bool can_process(bool p_paused) const;
	void set_tree(SceneTree *p_tree);

	StringName name;
	Node *parent = nullptr;
	// What the scene budget holds for the instance this node is the root of.
	int64_t scene_bytes = 0;
	Node *owner = nullptr;
	SceneTree *tree = nullptr;
	// The order is what child indices refer to, and index_in_parent mirrors it, so a change of
	// order here must renumber the children it moves.
	std::vector<Node *> children;
	// Where this node sits in its parent's children, and the children by name once there are
	// many, so that adding, naming, finding and removing a child need not scan its siblings.
	size_t index_in_parent = 0;
	std::unique_ptr<std::unordered_map<StringName, Node *>> children_by_name;
	ProcessMode process_mode = PROCESS_MODE_INHERIT;
	// The mode this node processes in, with the tree shape it was worked out for.
	mutable ProcessMode resolved_mode = PROCESS_MODE_PAUSABLE;
	mutable uint64_t resolved_for = 0;
	bool processing = true;
	bool physics_processing = true;
	bool ready_done = false;
	bool ready_requested = true;

	void free_subtree();
	void children_changed();
	void propagate_enter_tree(SceneTree *p_tree);
	void propagate_ready();
	void propagate_exit_tree();
	StringName unique_child_name(const StringName &p_wanted) const;
	Node *find_child_named(const StringName &p_name) const;
	void index_child_name(Node *p_child);
	void unindex_child_name(const Node *p_child);
	bool fits_depth_limit(const Node *p_child) const;
	ProcessMode effective_process_mode() const;
	// Instance ids rather than pointers: an id can be held while callbacks remove or free
	// children, where a stored pointer could dangle. child_still_here takes such an id back to a
	// node.
	std::vector<uint64_t> child_ids() const;
	Node *child_still_here(uint64_t p_id) const;
	bool has_child_named(const StringName &p_name, const Node *p_except) const;
};

} // namespace godot
