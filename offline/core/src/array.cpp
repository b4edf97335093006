/*
 * Keeps an array's elements in a heap vector of Variants, reached through a shared pointer that
 * own() follows without making a copy. Searches compare with Variant's == from the front. Indexes
 * must lie within 0 to size() - 1.
 */
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace godot {

Array::Array() : items(std::make_shared<std::vector<Variant>>()) {}
std::vector<Variant> &Array::own() {
	return *items;
}
int64_t Array::size() const {
	return int64_t(items->size());
}
bool Array::is_empty() const {
	return items->empty();
}
void Array::push_back(const Variant &p_value) {
	own().push_back(p_value);
}
void Array::append(const Variant &p_value) {
	own().push_back(p_value);
}
void Array::clear() {
	own().clear();
}
void Array::resize(int64_t p_size) {
	own().resize(size_t(p_size));
}
bool Array::has(const Variant &p_value) const {
	for (const Variant &v : *items) {
		if (v == p_value) {
			return true;
		}
	}
	return false;
}
// Removes the first equal element only. The return must follow the erase, which invalidates the
// iterator.
void Array::erase(const Variant &p_value) {
	for (auto it = items->begin(); it != items->end(); ++it) {
		if (*it == p_value) {
			items->erase(it);
			return;
		}
	}
}
Variant Array::pick_random() const {
	if (items->empty()) {
		return Variant();
	}
	// The modulo keeps the index in range and relies on the empty check above: with 3 items, a
	// draw of 7 picks index 1.
	return (*items)[offline_detail::random_u32() % items->size()];
}
Variant &Array::operator[](int64_t p_idx) {
	return own()[size_t(p_idx)];
}
const Variant &Array::operator[](int64_t p_idx) const {
	return (*items)[size_t(p_idx)];
}
bool Array::operator==(const Array &p_other) const {
	return *items == *p_other.items;
}

} // namespace godot
