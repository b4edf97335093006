// A reference to a node that holds no count and reads as none once the node is gone.
#pragma once

#include "lifetime.hpp"
#include "raw_interface.hpp"

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>

namespace quillmoor {

// Keeps the node's instance id, so a node freed meanwhile, by the engine or by user code, is
// never reached through it. A node of the library's own classes may come with its lifetime
// ticket, which answers whether it still exists without a call into the engine.
template <typename T> class NodeRef {
	uint64_t id = 0;
	T *node = nullptr;
	Lifetime::Ticket lifetime;

public:
	NodeRef() = default;
	NodeRef(T *p_node) : id(p_node ? p_node->get_instance_id() : 0), node(p_node) {}
	NodeRef(T *p_node, Lifetime::Ticket p_lifetime) : NodeRef(p_node) {
		lifetime = p_node ? p_lifetime : Lifetime::Ticket();
	}

	T *get() const { return id ? godot::Object::cast_to<T>(godot::ObjectDB::get_instance(id)) : nullptr; }
	// For references read on every tick. The node was a T when the reference was made, and an
	// object keeps its class and its binding for life: while the id still names a live object,
	// the pointer taken then is the node, with no class cast and no binding lookup. Ids are not
	// reused, so a freed node reads as none.
	T *getAlive() const { return exists() ? node : nullptr; }
	// The pointer taken when the reference was made, for a reference found alive just before
	// with no code run since that could free the node.
	T *unchecked() const { return node; }
	// Whether the node still exists, for a check after a call that may have run user code.
	bool exists() const {
		if (lifetime.valid()) {
			return lifetime.alive();
		}
		return id && raw::objectFromId(id);
	}
	uint64_t instanceId() const { return id; }
	bool operator==(const NodeRef &p_other) const { return id == p_other.id; }
};

// The object a value holds, or null when it holds none or one freed since. The engine leaves a
// freed object's pointer in the values made of it, and turning such a value into an Object *
// reads the freed object. A value's method lookup asks the object database first and answers
// no for a freed object, so it is the one safe question before the conversion; every object
// answers yes for free().
inline godot::Object *liveObject(const godot::Variant &p_value) {
	static const godot::StringName anyObjectMethod("free");
	if (p_value.get_type() != godot::Variant::OBJECT || !p_value.has_method(anyObjectMethod)) {
		return nullptr;
	}
	return p_value;
}

} // namespace quillmoor
