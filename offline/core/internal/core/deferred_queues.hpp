// What the main loop runs later: calls deferred to the end of the frame, and nodes queued to be
// freed at the end of the process step.
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <vector>

namespace godot::offline_detail {

void queue_deferred_call(uint64_t p_object, const StringName &p_method, std::vector<Variant> p_args);
// Runs queued calls until none is left, including those queued meanwhile.
void flush_deferred_calls();
size_t deferred_call_count();
void clear_deferred_calls();

// Nodes whose queue_free() ran, freed at the end of the next process step.
void queue_delete(uint64_t p_object);
void flush_delete_queue();
// A node that add_child refused for the depth limit, freed with the delete queue unless it has a
// parent by then: the bindings' add_child returns nothing, so its caller cannot know to free it.
void queue_refused_child(uint64_t p_node);

} // namespace godot::offline_detail
