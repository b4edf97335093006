// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/variant.hpp>.
// Value types of the offline engine: strings, names, paths, vectors, containers, callables
// and the Variant that carries any of them. Interfaces follow the C++ bindings; storage is ours.
#pragma once

#include <gdextension_interface.h>
#include <offline/packed_array.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace godot {

using real_t = float;

class Object;
class Variant;
class CallableCustom;

// Owns a copy of a String's bytes for passing to C functions. The pointer from get_data() dies
// with this object, so text.utf8().get_data() is good until the end of the full expression and
// must not be stored.
class CharString {
	std::string data;

public:
	CharString() = default;
	explicit CharString(std::string p_data) : data(std::move(p_data)) {}
	const char *get_data() const { return data.c_str(); }
	int64_t length() const { return int64_t(data.size()); }
};

class StringName;
class NodePath;

// Text held as bytes in a std::string. Lengths and comparisons work on those bytes, so a character
// stored in two bytes adds 2 to length().
class String {
	std::string data;

public:
	String() = default;
	// A null pointer becomes the empty string, since std::string may not be built from null.
	String(const char *p_text) : data(p_text ? p_text : "") {}
	String(const StringName &p_name);
	String(const NodePath &p_path);
	// Offline engine only: construction from standard strings.
	explicit String(std::string p_text) : data(std::move(p_text)) {}

	CharString utf8() const { return CharString(data); }
	CharString ascii() const { return CharString(data); }
	int64_t length() const { return int64_t(data.size()); }
	bool is_empty() const { return data.empty(); }
	// Searching backwards from position 0 can match just at the start, so the rest of the text is
	// not scanned. An empty prefix matches.
	bool begins_with(const String &p_prefix) const { return data.rfind(p_prefix.data, 0) == 0; }
	bool contains(const String &p_what) const { return data.find(p_what.data) != std::string::npos; }

	static String num_int64(int64_t p_number, int64_t p_base = 10, bool p_capitalize_hex = false);
	static String num(double p_number, int64_t p_decimals = -1);

	bool operator==(const String &p_other) const { return data == p_other.data; }
	bool operator!=(const String &p_other) const { return data != p_other.data; }
	bool operator<(const String &p_other) const { return data < p_other.data; }
	bool operator==(const char *p_other) const { return data == (p_other ? p_other : ""); }
	bool operator!=(const char *p_other) const { return !(*this == p_other); }
	String operator+(const String &p_other) const { return String(data + p_other.data); }
	String &operator+=(const String &p_other) {
		data += p_other.data;
		return *this;
	}

	// Gives the address of this object itself, not of its characters, for the C interface. It
	// stays valid as long as the String does and is not moved.
	GDExtensionTypePtr _native_ptr() const { return const_cast<String *>(this); }

private:
	friend class StringName;
	friend class NodePath;
	friend class TextAccess;
};

String operator+(const char *p_left, const String &p_right);

// Interned: equal names share one stored string, so comparison and hashing are by pointer.
class StringName {
	// Points at text owned by the intern table, never by this object, so copying a name copies one
	// pointer. The comparisons dereference it without a test, so constructors must leave it
	// non-null.
	const std::string *interned = nullptr;

	// Must return the same address for equal text, and that text must stay in place while names
	// refer to it; equality and hashing depend on both.
	static const std::string *intern(const std::string &p_text);

public:
	StringName();
	StringName(const char *p_text) : interned(intern(p_text ? p_text : "")) {}
	StringName(const String &p_text) : interned(intern(p_text.data)) {}
	explicit StringName(const std::string &p_text) : interned(intern(p_text)) {}

	bool operator==(const StringName &p_other) const { return interned == p_other.interned; }
	bool operator!=(const StringName &p_other) const { return interned != p_other.interned; }
	// Orders by text, unlike equality, so sorted names come out the same whatever their addresses
	// are.
	bool operator<(const StringName &p_other) const { return *interned < *p_other.interned; }
	// Compares the characters directly, which avoids interning p_other just for a comparison.
	bool operator==(const char *p_other) const { return *interned == (p_other ? p_other : ""); }
	bool operator!=(const char *p_other) const { return !(*this == p_other); }
	bool is_empty() const { return interned->empty(); }

	GDExtensionTypePtr _native_ptr() const { return const_cast<StringName *>(this); }
	// Derived from an address, so the value can differ between runs and must not be saved or used
	// for a stable order.
	size_t hash() const { return std::hash<const void *>()(interned); }

private:
	friend class String;
	friend class TextAccess;
};

// Defined here because StringName is still incomplete where String is declared.
inline String::String(const StringName &p_name) : data(*p_name.interned) {}

// A path kept as parsed names plus a flag for absolute paths. Text is parsed once on construction;
// comparison then works on interned names.
class NodePath {
	std::vector<StringName> names;
	bool absolute = false;

	void parse(const std::string &p_text);

public:
	NodePath() = default;
	NodePath(const char *p_path) { parse(p_path ? p_path : ""); }
	NodePath(const String &p_path) { parse(p_path.data); }

	bool is_absolute() const { return absolute; }
	// An absolute path without names is not empty, because the flag alone carries meaning.
	bool is_empty() const { return names.empty() && !absolute; }
	int64_t get_name_count() const { return int64_t(names.size()); }
	// The index must lie in 0 to get_name_count() - 1. There is no bounds check, and a negative
	// index turns into a huge one.
	StringName get_name(int64_t p_idx) const { return names[size_t(p_idx)]; }
	bool operator==(const NodePath &p_other) const { return absolute == p_other.absolute && names == p_other.names; }
	bool operator!=(const NodePath &p_other) const { return !(*this == p_other); }
	GDExtensionTypePtr _native_ptr() const { return const_cast<NodePath *>(this); }

private:
	friend class String;
};

// A pair of real_t, which is float here, so results carry single precision.
struct Vector2 {
	real_t x = 0;
	real_t y = 0;

	constexpr Vector2() = default;
	constexpr Vector2(real_t p_x, real_t p_y) : x(p_x), y(p_y) {}

	real_t length() const { return std::sqrt(x * x + y * y); }
	// Skips the square root, which is enough for comparing lengths: (3, 4) gives 25 where length()
	// gives 5.
	real_t length_squared() const { return x * x + y * y; }
	Vector2 normalized() const {
		real_t l = x * x + y * y;
		// A zero vector has no direction and stays zero; dividing by its length would give NaN.
		// For (3, 4), l is 25, then 5, and the result is (0.6, 0.8).
		if (l == 0) {
			return Vector2();
		}
		l = std::sqrt(l);
		return Vector2(x / l, y / l);
	}
	real_t distance_to(const Vector2 &p_to) const { return (*this - p_to).length(); }
	real_t dot(const Vector2 &p_other) const { return x * p_other.x + y * p_other.y; }

	Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
	Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
	Vector2 operator*(const Vector2 &p_v) const { return Vector2(x * p_v.x, y * p_v.y); }
	// Divides component by component. A zero component in p_v yields infinity or NaN under IEEE
	// floats and is not caught.
	Vector2 operator/(const Vector2 &p_v) const { return Vector2(x / p_v.x, y / p_v.y); }
	Vector2 operator*(real_t p_s) const { return Vector2(x * p_s, y * p_s); }
	Vector2 operator/(real_t p_s) const { return Vector2(x / p_s, y / p_s); }
	Vector2 operator-() const { return Vector2(-x, -y); }
	Vector2 &operator+=(const Vector2 &p_v) {
		x += p_v.x;
		y += p_v.y;
		return *this;
	}
	Vector2 &operator-=(const Vector2 &p_v) {
		x -= p_v.x;
		y -= p_v.y;
		return *this;
	}
	Vector2 &operator*=(real_t p_s) {
		x *= p_s;
		y *= p_s;
		return *this;
	}
	Vector2 &operator/=(real_t p_s) {
		x /= p_s;
		y /= p_s;
		return *this;
	}
	// Exact comparison with no tolerance, so values reached by different arithmetic may compare
	// unequal.
	bool operator==(const Vector2 &p_v) const { return x == p_v.x && y == p_v.y; }
	bool operator!=(const Vector2 &p_v) const { return !(*this == p_v); }
};

// Allows the scalar on the left, which a member operator cannot do.
inline Vector2 operator*(real_t p_s, const Vector2 &p_v) {
	return p_v * p_s;
}

struct Vector2i {
	int32_t x = 0;
	int32_t y = 0;

	constexpr Vector2i() = default;
	constexpr Vector2i(int32_t p_x, int32_t p_y) : x(p_x), y(p_y) {}

	Vector2i operator+(const Vector2i &p_v) const { return Vector2i(x + p_v.x, y + p_v.y); }
	Vector2i operator-(const Vector2i &p_v) const { return Vector2i(x - p_v.x, y - p_v.y); }
	bool operator==(const Vector2i &p_v) const { return x == p_v.x && y == p_v.y; }
	bool operator!=(const Vector2i &p_v) const { return !(*this == p_v); }
	// Orders by x, then by y, so (1, 9) comes before (2, 0) and (1, 2) before (1, 3). This is a
	// strict order, as std::map and std::set keys require.
	bool operator<(const Vector2i &p_v) const { return x == p_v.x ? y < p_v.y : x < p_v.x; }
};

struct Color {
	// Alpha starts at 1, so a default colour is opaque black.
	float r = 0, g = 0, b = 0, a = 1;
	constexpr Color() = default;
	constexpr Color(float p_r, float p_g, float p_b, float p_a = 1) : r(p_r), g(p_g), b(p_b), a(p_a) {}
	bool operator==(const Color &p_c) const { return r == p_c.r && g == p_c.g && b == p_c.b && a == p_c.a; }
};

// Stored as a corner and an extent, not as two corners: Rect2(10, 20, 30, 40) reaches to (40, 60).
struct Rect2 {
	Vector2 position;
	Vector2 size;
	constexpr Rect2() = default;
	constexpr Rect2(real_t p_x, real_t p_y, real_t p_w, real_t p_h) : position(p_x, p_y), size(p_w, p_h) {}
	bool operator==(const Rect2 &p_r) const { return position == p_r.position && size == p_r.size; }
};

using PackedByteArray = ::offline::PackedArray<uint8_t>;
using PackedInt32Array = ::offline::PackedArray<int32_t>;
using PackedInt64Array = ::offline::PackedArray<int64_t>;
using PackedFloat32Array = ::offline::PackedArray<float>;
using PackedFloat64Array = ::offline::PackedArray<double>;
using PackedStringArray = ::offline::PackedArray<String>;
using PackedVector2Array = ::offline::PackedArray<Vector2>;

// Shared by copies, as the engine's arrays are.
class Array {
	// Copying an Array copies this pointer, so an element pushed through one copy shows up in the
	// others. Variant is incomplete at this point, which is why the members are declared here
	// without bodies.
	std::shared_ptr<std::vector<Variant>> items;

	std::vector<Variant> &own();

public:
	Array();
	int64_t size() const;
	bool is_empty() const;
	void push_back(const Variant &p_value);
	void append(const Variant &p_value);
	void clear();
	void resize(int64_t p_size);
	bool has(const Variant &p_value) const;
	void erase(const Variant &p_value);
	Variant pick_random() const;
	// Do not keep the reference across push_back, append or resize, as the vector may move its
	// elements when it grows.
	Variant &operator[](int64_t p_idx);
	const Variant &operator[](int64_t p_idx) const;
	bool operator==(const Array &p_other) const;
};

// Insertion-ordered, shared by copies.
class Dictionary {
	// The vector keeps insertion order. It has no index beside it, so finding a key means walking
	// the pairs, and cost grows with size.
	std::shared_ptr<std::vector<std::pair<Variant, Variant>>> entries;

public:
	Dictionary();
	int64_t size() const;
	bool is_empty() const;
	bool has(const Variant &p_key) const;
	Variant get(const Variant &p_key, const Variant &p_default) const;
	Variant &operator[](const Variant &p_key);
	const Variant &operator[](const Variant &p_key) const;
	Array keys() const;
	bool operator==(const Dictionary &p_other) const;
};

// An object's identity as a number, with 0 for none. Unlike a pointer, it can be kept after the
// object is freed and looked up again through ObjectDB.
struct ObjectID {
	uint64_t id = 0;
	ObjectID() = default;
	explicit ObjectID(uint64_t p_id) : id(p_id) {}
	// Takes an id that travelled as a signed integer, as Variant stores it; the bits are
	// unchanged, so -1 becomes the largest uint64_t.
	explicit ObjectID(int64_t p_id) : id(uint64_t(p_id)) {}
	operator uint64_t() const { return id; }
	bool is_valid() const { return id != 0; }
	bool is_null() const { return id == 0; }
	bool operator==(const ObjectID &p_other) const { return id == p_other.id; }
	bool operator!=(const ObjectID &p_other) const { return id != p_other.id; }
};

// Either a custom callable or an object id with a method name. Calls from the templates below are
// packed into Variants and go through callp.
class Callable {
	std::shared_ptr<CallableCustom> custom;
	ObjectID object;
	StringName method;

public:
	Callable() = default;
	Callable(Object *p_object, const StringName &p_method);
	// Takes ownership of p_custom through the shared pointer, so the same raw pointer must not be
	// given to two separately built Callables.
	Callable(CallableCustom *p_custom);

	template <typename... Args> Variant call(const Args &...p_args) const;
	template <typename... Args> void call_deferred(const Args &...p_args) const;
	void callp(const Variant **p_args, int p_argcount, Variant &r_return, GDExtensionCallError &r_error) const;

	// Tests whether a target was ever set. A callable whose object has since been freed still has
	// a non-zero id and so is not null; use is_valid() to ask whether it can be called.
	bool is_null() const { return !custom && object.is_null(); }
	bool is_custom() const { return bool(custom); }
	bool is_valid() const;
	Object *get_object() const;
	ObjectID get_object_id() const;
	StringName get_method() const { return method; }
	// A borrowed pointer, null for the object and method form, and usable while some copy of this
	// Callable lives.
	CallableCustom *get_custom() const { return custom.get(); }
	bool operator==(const Callable &p_other) const;
	bool operator!=(const Callable &p_other) const { return !(*this == p_other); }
};

// A tagged value: type names the engine type and storage holds the data. Constructors set both
// together, and conversion operators read them back.
class Variant {
public:
	// The order is part of the contract, since PropertyInfo casts the C interface's type numbers
	// straight to this enum. Tags such as VECTOR3 and BASIS exist for that numbering and have no
	// alternative in Storage.
	enum Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		VECTOR2,
		VECTOR2I,
		RECT2,
		RECT2I,
		VECTOR3,
		VECTOR3I,
		TRANSFORM2D,
		VECTOR4,
		VECTOR4I,
		PLANE,
		QUATERNION,
		AABB,
		BASIS,
		TRANSFORM3D,
		PROJECTION,
		COLOR,
		STRING_NAME,
		NODE_PATH,
		RID,
		OBJECT,
		CALLABLE,
		SIGNAL,
		DICTIONARY,
		ARRAY,
		PACKED_BYTE_ARRAY,
		PACKED_INT32_ARRAY,
		PACKED_INT64_ARRAY,
		PACKED_FLOAT32_ARRAY,
		PACKED_FLOAT64_ARRAY,
		PACKED_STRING_ARRAY,
		PACKED_VECTOR2_ARRAY,
		PACKED_VECTOR3_ARRAY,
		PACKED_COLOR_ARRAY,
		PACKED_VECTOR4_ARRAY,
		VARIANT_MAX
	};

private:
	// How the engine prints an object (see stringify).
	static String object_text(const Object &p_object);

	// Keeps the id beside the pointer so that an object's identity outlasts the object.
	struct ObjectSlot {
		Object *pointer = nullptr;
		uint64_t id = 0;
		bool counted = false;
		// Compares ids, so a new object at a freed one's address does not equal the old one, while
		// two empty slots do.
		bool operator==(const ObjectSlot &p_other) const { return id == p_other.id; }
	};
	using Storage = std::variant<std::monostate, bool, int64_t, double, String, Vector2, Vector2i, Rect2, Color,
			StringName, NodePath, ObjectSlot, Callable, Dictionary, Array, PackedByteArray, PackedInt32Array,
			PackedInt64Array, PackedFloat32Array, PackedFloat64Array, PackedStringArray, PackedVector2Array>;

	// Kept apart from the index of storage because the two number differently: COLOR is 20 here,
	// while Color is alternative 8 in Storage. A change to one must be matched in the other.
	Type type = NIL;
	Storage storage;

	// Object values need this extra step and their own copy, move and destruction, because a slot
	// may take part in reference counting.
	void set_object(const Object *p_object);
	void take_reference();
	void drop_reference();

public:
	Variant() = default;
	Variant(const Variant &p_other);
	Variant(Variant &&p_other) noexcept;
	Variant &operator=(const Variant &p_other);
	Variant &operator=(Variant &&p_other) noexcept;
	~Variant();

	Variant(bool p_value) : type(BOOL), storage(p_value) {}
	// The integer overloads cover the built-in types by name, since int64_t is long on some
	// platforms and long long on others; without both, some calls would be ambiguous.
	Variant(int p_value) : type(INT), storage(int64_t(p_value)) {}
	Variant(unsigned p_value) : type(INT), storage(int64_t(p_value)) {}
	Variant(long p_value) : type(INT), storage(int64_t(p_value)) {}
	Variant(unsigned long p_value) : type(INT), storage(int64_t(p_value)) {}
	Variant(long long p_value) : type(INT), storage(int64_t(p_value)) {}
	// Values above the int64_t maximum are stored as negative numbers with the same bits:
	// 18446744073709551615 is held as -1, and operator uint64_t gives the original back.
	Variant(unsigned long long p_value) : type(INT), storage(int64_t(p_value)) {}
	Variant(float p_value) : type(FLOAT), storage(double(p_value)) {}
	Variant(double p_value) : type(FLOAT), storage(p_value) {}
	// Without this overload a string literal would become a bool, as a pointer converts to bool
	// before a String constructor is considered.
	Variant(const char *p_value) : type(STRING), storage(String(p_value)) {}
	Variant(const String &p_value) : type(STRING), storage(p_value) {}
	Variant(const StringName &p_value) : type(STRING_NAME), storage(p_value) {}
	Variant(const NodePath &p_value) : type(NODE_PATH), storage(p_value) {}
	Variant(const Vector2 &p_value) : type(VECTOR2), storage(p_value) {}
	Variant(const Vector2i &p_value) : type(VECTOR2I), storage(p_value) {}
	Variant(const Rect2 &p_value) : type(RECT2), storage(p_value) {}
	Variant(const Color &p_value) : type(COLOR), storage(p_value) {}
	Variant(const Callable &p_value) : type(CALLABLE), storage(p_value) {}
	Variant(const Dictionary &p_value) : type(DICTIONARY), storage(p_value) {}
	Variant(const Array &p_value) : type(ARRAY), storage(p_value) {}
	Variant(const PackedByteArray &p_value) : type(PACKED_BYTE_ARRAY), storage(p_value) {}
	Variant(const PackedInt32Array &p_value) : type(PACKED_INT32_ARRAY), storage(p_value) {}
	Variant(const PackedInt64Array &p_value) : type(PACKED_INT64_ARRAY), storage(p_value) {}
	Variant(const PackedFloat32Array &p_value) : type(PACKED_FLOAT32_ARRAY), storage(p_value) {}
	Variant(const PackedFloat64Array &p_value) : type(PACKED_FLOAT64_ARRAY), storage(p_value) {}
	Variant(const PackedStringArray &p_value) : type(PACKED_STRING_ARRAY), storage(p_value) {}
	Variant(const PackedVector2Array &p_value) : type(PACKED_VECTOR2_ARRAY), storage(p_value) {}
	// Catches pointers to derived classes too, provided the class is fully defined at the call. A
	// pointer to a class that is merely forward-declared cannot convert to Object * and would pick
	// the bool overload.
	Variant(const Object *p_object) { set_object(p_object); }

	Type get_type() const { return type; }
	static String get_type_name(Type p_type);

	operator bool() const;
	operator int64_t() const;
	operator int32_t() const;
	operator uint32_t() const;
	// Goes through the signed conversion, which keeps the bits, so object ids survive the trip
	// through INT.
	operator uint64_t() const { return uint64_t(operator int64_t()); }
	operator double() const;
	operator float() const { return float(operator double()); }
	operator String() const;
	operator StringName() const;
	operator NodePath() const;
	operator Vector2() const;
	operator Vector2i() const;
	operator Rect2() const;
	operator Color() const;
	operator Object *() const;
	operator Callable() const;
	operator Dictionary() const;
	operator Array() const;
	operator PackedByteArray() const;
	operator PackedInt32Array() const;
	operator PackedFloat32Array() const;
	operator PackedStringArray() const;
	operator PackedVector2Array() const;

	bool operator==(const Variant &p_other) const;
	bool operator!=(const Variant &p_other) const { return !(*this == p_other); }
	String stringify() const;
	bool booleanize() const { return operator bool(); }
	// Of an object, what the object answers while it lives; no built-in type's methods are kept.
	bool has_method(const StringName &method) const;

	// Addresses the whole Variant, tag included, not the value inside it.
	GDExtensionTypePtr _native_ptr() const { return const_cast<Variant *>(this); }
};

} // namespace godot

#include <godot_cpp/variant/callable_custom.hpp>

namespace godot {

template <typename... Args> Variant Callable::call(const Args &...p_args) const {
	// The trailing empty Variant keeps the array from having zero length when there are no
	// arguments. It is not counted: call(5) builds two values but passes a count of 1.
	Variant values[sizeof...(Args) + 1] = { Variant(p_args)..., Variant() };
	const Variant *args[sizeof...(Args) + 1];
	for (size_t i = 0; i < sizeof...(Args); i++) {
		args[i] = &values[i];
	}
	Variant result;
	// The error stays local and is not returned; a caller that must tell a failed call from a NIL
	// result should use callp.
	GDExtensionCallError error {};
	callp(args, int(sizeof...(Args)), result, error);
	return result;
}

namespace offline_detail {
void queue_deferred_callable(const Callable &p_callable, std::vector<Variant> p_args);
double random_unit();
uint32_t random_u32();
} // namespace offline_detail

// Converts the arguments at once and queues them by value, since the caller's variables may be
// gone when the call runs. Arrays and dictionaries still share their contents, so later changes to
// them remain visible.
template <typename... Args> void Callable::call_deferred(const Args &...p_args) const {
	offline_detail::queue_deferred_callable(*this, std::vector<Variant> { Variant(p_args)... });
}

} // namespace godot

// Lets StringName serve as a key in std::unordered_map and std::unordered_set. It agrees with
// operator==, since both use the interned pointer.
template <> struct std::hash<godot::StringName> {
	size_t operator()(const godot::StringName &p_name) const { return p_name.hash(); }
};
