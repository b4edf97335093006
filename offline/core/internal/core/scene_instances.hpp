// The share of the scene budget that scene instances alive hold: an instance takes its share
// when it is made and its root node gives it back when it goes.
#pragma once

#include <cstdint>
#include <string>

namespace offline::scene {

// reserve() takes p_bytes unless that would pass the budget; then it records the one error
// that says so and returns false.
bool reserve(int64_t p_bytes, const std::string &p_scene);
void release(int64_t p_bytes);
int64_t bytes_in_use();

// "1024 MiB", for an error line.
std::string mebibytes(int64_t p_bytes);

} // namespace offline::scene
