// A reference to a node that holds no count and reads as none once the node is gone.
#pragma once

#include <godot_cpp/core/object.hpp>

#include <cstdint>

namespace quillmoor {

// Keeps the node's instance id, so a node freed meanwhile, by the engine or by user code, is
// never reached through it.
template <typename T> class NodeRef {
	uint64_t id = 0;

public:
	NodeRef() = default;
	NodeRef(T *p_node) : id(p_node ? p_node->get_instance_id() : 0) {}

	T *get() const { return id ? godot::Object::cast_to<T>(godot::ObjectDB::get_instance(id)) : nullptr; }
	uint64_t instanceId() const { return id; }
	bool operator==(const NodeRef &p_other) const { return id == p_other.id; }
};

} // namespace quillmoor
