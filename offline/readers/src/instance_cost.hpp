// What a scene instance costs of the scene budget: its nodes at a fixed price, and the values
// set on them.
#pragma once

#include <core/scene_instances.hpp>

#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <string>

namespace offline::scene {

// What a node costs here with its name and bookkeeping, give or take: the budget counts an
// instance as its nodes at this price plus the values set on them.
constexpr int64_t NODE_BYTES = 1024;

// The bytes a value holds beyond a Variant: a string's text, a packed array's items, an array's
// or dictionary's entries. A resource is shared by every instance, so counts nothing.
int64_t value_bytes(const godot::Variant &p_value);

} // namespace offline::scene
