// One budget for what scenes read from files may hold at once: the files one load reads, and
// every instance alive. Limits kept one by one (file size, nodes per instance) do not add up
// to a bound: a small file may instance a large one many times, or links may name one file
// many times over.
#pragma once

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

// The bytes of the scene instances alive. reserve() takes p_bytes unless that would pass the
// budget; then it records the one error that says so and returns false.
bool reserve(int64_t p_bytes, const std::string &p_scene);
void release(int64_t p_bytes);
int64_t bytes_in_use();

// "1024 MiB", for an error line.
std::string mebibytes(int64_t p_bytes);

} // namespace offline::scene
