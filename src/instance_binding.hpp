// Keeps each instance of the library's classes reachable from its engine object across a hot
// reload.
#pragma once

#include "raw_interface.hpp"

namespace quillmoor {

// When the editor reloads the library, the engine rebuilds every live instance through the
// bindings' re-creation hook. godot-cpp 4.3 then gives the new instance its engine object but
// does not register it as that object's binding, so every lookup from the engine side (the
// object in a Variant, ObjectDB, get_node, cast_to) finds nothing: a reloaded Playground would
// be refused by a Spawner's setter and dropped from it. Each class's constructor calls this;
// a normally created instance, or a re-created one on godot-cpp 10 (which registers it), is
// already registered and is left as it is.
template <typename T> void keepInstanceBinding(T *p_instance) {
	if (raw::instanceBinding(p_instance->_owner) == nullptr) {
		raw::setInstanceBinding(p_instance->_owner, p_instance, &T::_gde_binding_callbacks);
	}
}

} // namespace quillmoor
