/*
 * Keeps a dictionary as a shared vector of key and value pairs in insertion order. Lookups scan
 * from the front with Variant's ==, so their cost grows with the size. The writing operator[]
 * looks for the key before it appends, which keeps keys unique.
 */
#include <godot_cpp/variant/dictionary.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace godot {

Dictionary::Dictionary() : entries(std::make_shared<std::vector<std::pair<Variant, Variant>>>()) {}
int64_t Dictionary::size() const {
	return int64_t(entries->size());
}
bool Dictionary::is_empty() const {
	return entries->empty();
}
bool Dictionary::has(const Variant &p_key) const {
	for (const auto &entry : *entries) {
		if (entry.first == p_key) {
			return true;
		}
	}
	return false;
}
Variant Dictionary::get(const Variant &p_key, const Variant &p_default) const {
	for (const auto &entry : *entries) {
		if (entry.first == p_key) {
			return entry.second;
		}
	}
	return p_default;
}
Variant &Dictionary::operator[](const Variant &p_key) {
	for (auto &entry : *entries) {
		if (entry.first == p_key) {
			return entry.second;
		}
	}
	// A missing key is added with a nil value, even if the caller only meant to read. The returned
	// reference lasts until a later insertion makes the vector reallocate.
	entries->emplace_back(p_key, Variant());
	return entries->back().second;
}
const Variant &Dictionary::operator[](const Variant &p_key) const {
	static const Variant nil;
	for (const auto &entry : *entries) {
		if (entry.first == p_key) {
			return entry.second;
		}
	}
	return nil;
}
Array Dictionary::keys() const {
	Array result;
	for (const auto &entry : *entries) {
		result.push_back(entry.first);
	}
	return result;
}
bool Dictionary::operator==(const Dictionary &p_other) const {
	return *entries == *p_other.entries;
}

} // namespace godot
