/*
 * Keeps one running total of bytes for the scenes alive and refuses an addition that would pass a
 * settable limit. reserve() tests and adds against the atomic total, and release() must later give
 * back the same amount, or the total drifts. value_bytes() prices the values and mebibytes() words
 * the amounts. The text of the first refusal sits behind a mutex until clear_scene_budget_error()
 * empties it.
 */
#include "scene_budget.hpp"

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/packed_vector2_array.hpp>
#include <offline/engine.hpp>
#include <offline/text.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace offline {

namespace {

std::atomic<int64_t> in_use { 0 };
std::atomic<int64_t> budget { default_scene_budget };
std::mutex error_mutex;
std::string first_error;

} // namespace

int64_t scene_budget() {
	return budget.load();
}

void set_scene_budget(int64_t p_bytes) {
	// The floor is 1 MiB, so 0 or a negative argument still leaves a budget of 1048576 bytes.
	budget = std::max<int64_t>(p_bytes, int64_t(1) << 20);
}

std::string scene_budget_error() {
	std::lock_guard<std::mutex> lock(error_mutex);
	return first_error;
}

void clear_scene_budget_error() {
	std::lock_guard<std::mutex> lock(error_mutex);
	first_error.clear();
}

namespace scene {

int64_t value_bytes(const godot::Variant &p_value) {
	using godot::Variant;
	switch (p_value.get_type()) {
		case Variant::STRING:
			return int64_t(std_string(godot::String(p_value)).size());
		case Variant::STRING_NAME:
			return int64_t(std_string(godot::StringName(p_value)).size());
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
				bytes += int64_t(sizeof(Variant)) + value_bytes(items[i]);
			}
			return bytes;
		}
		case Variant::DICTIONARY: {
			const godot::Dictionary entries = p_value;
			const godot::Array keys = entries.keys();
			int64_t bytes = 0;
			for (int64_t i = 0; i < keys.size(); i++) {
				// An entry costs two Variants, key and value, plus what either holds beyond that;
				// nested containers are priced by the same recursion.
				bytes += 2 * int64_t(sizeof(Variant)) + value_bytes(keys[i]) + value_bytes(entries[keys[i]]);
			}
			return bytes;
		}
		default:
			return 0;
	}
}

std::string mebibytes(int64_t p_bytes) {
	// Rounds up, so 1 byte reads as 1 MiB and 1048577 bytes as 2 MiB.
	return std::to_string((p_bytes + (int64_t(1) << 20) - 1) >> 20) + " MiB";
}

bool reserve(int64_t p_bytes, const std::string &p_scene) {
	int64_t used = in_use.load();
	// When another thread changed the total, compare_exchange_weak reloads used, so the limit is
	// tested again against the newer total before the next try.
	do {
		// Subtracting from the budget keeps a huge p_bytes from overflowing a sum.
		if (p_bytes > scene_budget() - used) {
			const std::string error = "cannot instance " + p_scene + ": its " + mebibytes(p_bytes) +
									  " would take the scenes alive past " + mebibytes(scene_budget()) + ".";
			ERR_PRINT(printable(error).c_str());
			std::lock_guard<std::mutex> lock(error_mutex);
			if (first_error.empty()) {
				first_error = printable(error);
			}
			return false;
		}
	} while (!in_use.compare_exchange_weak(used, used + p_bytes));
	return true;
}

void release(int64_t p_bytes) {
	in_use -= p_bytes;
}

int64_t bytes_in_use() {
	return in_use.load();
}

} // namespace scene

} // namespace offline
