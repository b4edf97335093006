// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/typed_array.hpp>.
#pragma once

#include <godot_cpp/variant/array.hpp>

namespace godot {

// An array whose elements are all of one type; elements read back as Variants.
template <typename T> class TypedArray : public Array {
public:
	TypedArray() = default;
	TypedArray(const Array &p_array) : Array(p_array) {}
};

} // namespace godot
