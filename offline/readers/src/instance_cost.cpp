/*
 * Adds up the payload a Variant carries outside itself, so that values set on scene instances can
 * be charged to the scene budget. Text and packed arrays are measured directly, while arrays and
 * dictionaries recurse into value_bytes for their entries.
 */
#include "instance_cost.hpp"

#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <offline/text.hpp>

namespace offline::scene {

int64_t value_bytes(const godot::Variant &p_value) {
	using godot::Variant;
	switch (p_value.get_type()) {
		case Variant::STRING:
			return int64_t(std_string(godot::String(p_value)).size());
		case Variant::STRING_NAME:
			return int64_t(std_string(godot::StringName(p_value)).size());
		// Measured through its String form, so the cost is the length of the path's text.
		case Variant::NODE_PATH:
			return int64_t(std_string(godot::String(p_value)).size());
		case Variant::PACKED_BYTE_ARRAY:
			return godot::PackedByteArray(p_value).size();
		case Variant::PACKED_INT32_ARRAY:
			return godot::PackedInt32Array(p_value).size() * 4;
		case Variant::PACKED_FLOAT32_ARRAY:
			return godot::PackedFloat32Array(p_value).size() * 4;
		case Variant::PACKED_VECTOR2_ARRAY:
			return godot::PackedVector2Array(p_value).size() * int64_t(sizeof(godot::Vector2));
		case Variant::PACKED_STRING_ARRAY: {
			int64_t bytes = 0;
			for (const godot::String &item : godot::PackedStringArray(p_value)) {
				bytes += int64_t(sizeof(Variant)) + int64_t(std_string(item).size());
			}
			return bytes;
		}
		case Variant::ARRAY: {
			const godot::Array items = p_value;
			int64_t bytes = 0;
			for (int64_t i = 0; i < items.size(); i++) {
				// Each item pays for its own Variant plus its payload: an array of 7 and "abc"
				// counts 2 * sizeof(Variant) + 3.
				bytes += int64_t(sizeof(Variant)) + value_bytes(items[i]);
			}
			return bytes;
		}
		case Variant::DICTIONARY: {
			const godot::Dictionary entries = p_value;
			const godot::Array keys = entries.keys();
			int64_t bytes = 0;
			for (int64_t i = 0; i < keys.size(); i++) {
				// Doubled because key and value are a Variant each.
				bytes += 2 * int64_t(sizeof(Variant)) + value_bytes(keys[i]) + value_bytes(entries[keys[i]]);
			}
			return bytes;
		}
		default:
			return 0;
	}
}

} // namespace offline::scene
