// The storage behind the engine's packed arrays (PackedByteArray, PackedStringArray, ...),
// which the bindings declare as separate classes with one interface; offline they are one
// template.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace offline {

template <typename T> class PackedArray {
	std::vector<T> data;

public:
	PackedArray() = default;
	PackedArray(std::initializer_list<T> p_values) : data(p_values) {}
	explicit PackedArray(std::vector<T> p_values) : data(std::move(p_values)) {}
	int64_t size() const { return int64_t(data.size()); }
	bool is_empty() const { return data.empty(); }
	void push_back(const T &p_value) { data.push_back(p_value); }
	void append(const T &p_value) { data.push_back(p_value); }
	void resize(int64_t p_size) { data.resize(size_t(p_size)); }
	T &operator[](int64_t p_idx) { return data[size_t(p_idx)]; }
	const T &operator[](int64_t p_idx) const { return data[size_t(p_idx)]; }
	const T *ptr() const { return data.data(); }
	T *ptrw() { return data.data(); }
	bool operator==(const PackedArray &p_other) const { return data == p_other.data; }
	typename std::vector<T>::const_iterator begin() const { return data.begin(); }
	typename std::vector<T>::const_iterator end() const { return data.end(); }
};

} // namespace offline
