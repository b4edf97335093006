// What the offline engine's parts share among themselves.
#pragma once

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <string>
#include <vector>

namespace godot::offline_detail {

// The object behind an engine property's or method's pointer, as the class that declared it.
template <typename T> T &self(Object *p_object) {
	return *static_cast<T *>(p_object);
}
template <typename T> const T &self(const Object *p_object) {
	return *static_cast<const T *>(p_object);
}

TypedArray<Dictionary> property_list(const StringName &p_class, bool p_no_inheritance);
TypedArray<Dictionary> method_list(const StringName &p_class, bool p_no_inheritance);
TypedArray<Dictionary> signal_list(const StringName &p_class, bool p_no_inheritance);
Dictionary property_to_dictionary(const PropertyInfo &p_info);

void queue_deferred_call(uint64_t p_object, const StringName &p_method, std::vector<Variant> p_args);
// Runs queued calls until none is left, including those queued meanwhile.
void flush_deferred_calls();
size_t deferred_call_count();

// Object::set that tells whether the value was taken: a property with a setter always takes
// it (the setter judges the value), anything else is up to the class's engine-side setter.
bool set_accepted(Object *p_object, const StringName &p_property, const Variant &p_value);

int64_t live_object_count();
// An object's place in the object database, taken when it is made and given back when it goes.
uint64_t add_object(Object *p_object);
void remove_object(uint64_t p_id);
// Registers the engine's classes once; safe to call from every entry point.
void register_engine_classes();
// Adds a part's types, registered after the core's (at once when those are registered already).
void add_engine_types(void (*p_register)());
GDExtensionInterfaceGetProcAddress engine_proc_address();
// Nodes whose queue_free() ran, freed at the end of the next process step.
void queue_delete(uint64_t p_object);
void flush_delete_queue();
// A node that add_child refused for the depth limit, freed with the delete queue unless it has a
// parent by then: the bindings' add_child returns nothing, so its caller cannot know to free it.
void queue_refused_child(uint64_t p_node);
void clear_deferred_calls();

// Output routing: capture when a test holds one, the process's streams otherwise.
void write_line(const std::string &p_text, bool p_error);
void record_engine_error(const std::string &p_text);

} // namespace godot::offline_detail
