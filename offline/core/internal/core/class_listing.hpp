// The class database's answers as the engine gives them to scripts: dictionaries of a class's
// properties, methods and signals.
#pragma once

#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot::offline_detail {

TypedArray<Dictionary> property_list(const StringName &p_class, bool p_no_inheritance);
TypedArray<Dictionary> method_list(const StringName &p_class, bool p_no_inheritance);
TypedArray<Dictionary> signal_list(const StringName &p_class, bool p_no_inheritance);
Dictionary property_to_dictionary(const PropertyInfo &p_info);

} // namespace godot::offline_detail
