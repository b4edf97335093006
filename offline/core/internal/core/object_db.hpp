// The object database's own side: the slots objects take and give back.
#pragma once

#include <cstdint>

namespace godot {
class Object;
} // namespace godot

namespace godot::offline_detail {

int64_t live_object_count();
// An object's place in the object database, taken when it is made and given back when it goes.
uint64_t add_object(Object *p_object);
void remove_object(uint64_t p_id);

} // namespace godot::offline_detail
