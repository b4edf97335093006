/*
 * Declares the scene tree's building block: a named object with links to its parent, children,
 * owner and tree. Entering, readiness and leaving each have a propagate method, and subclasses
 * react through the virtual callbacks. The processing switches are plain stored flags, which
 * _can_process complements with the process mode and the pause state.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <vector>

namespace godot {

class InputEvent;
class SceneTree;

class Node : public Object {
	GDOFFLINE_ENGINE_CLASS(Node, Object)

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
	// A missing node and a node of another type both give null, so the caller can't tell the two
	// apart.
	template <typename T> T *get_node(const NodePath &p_path) const {
		return Object::cast_to<T>(get_node_or_null(p_path));
	}
	Node *get_parent() const { return parent; }
	// Derived from the tree pointer, so there is no separate flag to keep in step with it.
	bool is_inside_tree() const { return tree != nullptr; }
	bool is_ancestor_of(Node *p_node) const;
	bool is_node_ready() const { return ready_done; }
	NodePath get_path() const;
	// Records the pointer and nothing else: parent and children are separate links, so this does
	// not move the node.
	void set_owner(Node *p_owner) { owner = p_owner; }
	Node *get_owner() const { return owner; }
	void set_physics_process(bool p_enable) { physics_processing = p_enable; }
	bool is_physics_processing() const { return physics_processing; }
	void set_process(bool p_enable) { processing = p_enable; }
	bool is_processing() const { return processing; }
	void set_process_mode(ProcessMode p_mode) { process_mode = p_mode; }
	// Returns the node's own setting, which may be INHERIT; it is not resolved through the
	// parents.
	ProcessMode get_process_mode() const { return process_mode; }
	SceneTree *get_tree() const { return tree; }
	void queue_free();
	// Leaves a mark and does not call _ready itself; ready_done also stays as it is.
	void request_ready() { ready_requested = true; }

	// The callbacks have empty bodies instead of being pure virtual, so a subclass overrides just
	// the ones it needs.
	virtual void _process(double p_delta) { (void)p_delta; }
	virtual void _physics_process(double p_delta) { (void)p_delta; }
	virtual void _enter_tree() {}
	virtual void _exit_tree() {}
	virtual void _ready() {}
	virtual void _unhandled_input(const Ref<InputEvent> &p_event) { (void)p_event; }

	// Offline engine internals.
	const std::vector<Node *> &_children() const { return children; }
	bool _can_process(bool p_paused) const;
	void _set_tree(SceneTree *p_tree);

protected:
	// Engine-side reactions to entering and leaving the tree (areas join and leave the world).
	virtual void _offline_enter_tree() {}
	virtual void _offline_exit_tree() {}
	void _offline_predelete() override;
	bool _offline_set(const StringName &p_name, const Variant &p_value) override;
	bool _offline_get(const StringName &p_name, Variant &r_value) const override;
	bool _offline_call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant &r_ret) override;

private:
	StringName name;
	Node *parent = nullptr;
	Node *owner = nullptr;
	SceneTree *tree = nullptr;
	std::vector<Node *> children;
	ProcessMode process_mode = PROCESS_MODE_INHERIT;
	bool processing = true;
	bool physics_processing = true;
	bool ready_done = false;
	// Starts in the state that request_ready sets, so a new node needs no such call before its
	// first _ready.
	bool ready_requested = true;

	void propagate_enter_tree(SceneTree *p_tree);
	void propagate_ready();
	void propagate_exit_tree();
	StringName unique_child_name(const StringName &p_wanted) const;
	// An id can still be compared after its node is freed, where a stored pointer would dangle.
	// child_still_here takes such an id to find the node again.
	std::vector<uint64_t> child_ids() const;
	Node *child_still_here(uint64_t p_id) const;
	bool has_child_named(const StringName &p_name, const Node *p_except) const;
};

} // namespace godot
