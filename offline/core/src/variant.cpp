/*
 * Implements Variant as a type tag beside a storage variant, with its copying, conversions,
 * comparison and text form. The two are changed together, and the conversions rely on the tag
 * matching the stored alternative. Objects sit in a slot of pointer, id and counted flag: a
 * counted slot owns one reference, any other is looked up by id at each use. Copies take a
 * reference, moves hand it over, and the destructor drops it.
 */
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <offline/text.hpp>

#include <charconv>

namespace godot {

// For a variant that holds no counted reference yet: the old slot is overwritten without being
// dropped. A null object still gets type OBJECT, with id 0.
void Variant::set_object(const Object *p_object) {
	type = OBJECT;
	ObjectSlot slot;
	slot.pointer = const_cast<Object *>(p_object);
	slot.id = p_object ? p_object->get_instance_id() : 0;
	if (auto counted = dynamic_cast<RefCounted *>(slot.pointer)) {
		// Records whether a reference was really taken; only then may drop_reference give one
		// back.
		slot.counted = counted->init_ref();
	}
	storage = slot;
}

// Called after the storage was copied member by member: the copied slot already says counted, but
// its reference has not been added yet.
void Variant::take_reference() {
	if (auto slot = std::get_if<ObjectSlot>(&storage); slot && slot->counted) {
		static_cast<RefCounted *>(slot->pointer)->reference();
	}
}

void Variant::drop_reference() {
	if (auto slot = std::get_if<ObjectSlot>(&storage); slot && slot->counted) {
		auto counted = static_cast<RefCounted *>(slot->pointer);
		// Cleared before the release, so that code run by the object's destructor cannot drop the
		// same reference again through this variant.
		slot->counted = false;
		if (counted->unreference()) {
			memdelete(counted);
		}
	}
}

Variant::Variant(const Variant &p_other) : type(p_other.type), storage(p_other.storage) {
	take_reference();
}

Variant::Variant(Variant &&p_other) noexcept : type(p_other.type), storage(std::move(p_other.storage)) {
	// The moved-from slot would still say counted, and its destructor would release the reference
	// that now belongs here. Resetting it to NIL prevents that.
	p_other.type = NIL;
	p_other.storage = std::monostate();
}

Variant &Variant::operator=(const Variant &p_other) {
	if (this != &p_other) {
		// Copying first takes the new reference before the old one is dropped. This matters when
		// p_other lives inside the object this variant keeps alive, or when both hold the same
		// object.
		Variant copy(p_other);
		*this = std::move(copy);
	}
	return *this;
}

Variant &Variant::operator=(Variant &&p_other) noexcept {
	if (this != &p_other) {
		drop_reference();
		type = p_other.type;
		storage = std::move(p_other.storage);
		p_other.type = NIL;
		p_other.storage = std::monostate();
	}
	return *this;
}

Variant::~Variant() {
	drop_reference();
}

Variant::operator bool() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(storage);
		case INT:
			return std::get<int64_t>(storage) != 0;
		case FLOAT:
			return std::get<double>(storage) != 0.0;
		case OBJECT:
			// An object that has been freed counts as false, just like null.
			return operator Object *() != nullptr;
		case STRING:
			return !std::get<String>(storage).is_empty();
		default:
			return type != NIL;
	}
}

Variant::operator int64_t() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(storage) ? 1 : 0;
		case INT:
			return std::get<int64_t>(storage);
		case FLOAT:
			// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
			return int64_t(std::get<double>(storage));
		default:
			return 0;
	}
}

Variant::operator int32_t() const {
	return int32_t(operator int64_t());
}
Variant::operator uint32_t() const {
	return uint32_t(operator int64_t());
}

Variant::operator double() const {
	switch (type) {
		case BOOL:
			return std::get<bool>(storage) ? 1.0 : 0.0;
		case INT:
			return double(std::get<int64_t>(storage));
		case FLOAT:
			return std::get<double>(storage);
		default:
			return 0.0;
	}
}

// Reads the alternative T, or returns the default when the storage holds something else, where
// std::get would throw. This lets the conversions below accept a variant of any type.
template <typename T, typename S> static T get_or(const S &p_storage, T p_default = T()) {
	if (auto value = std::get_if<T>(&p_storage)) {
		return *value;
	}
	return p_default;
}

Variant::operator String() const {
	return stringify();
}
Variant::operator StringName() const {
	if (type == STRING_NAME) {
		return std::get<StringName>(storage);
	}
	return StringName(stringify());
}
Variant::operator NodePath() const {
	if (type == NODE_PATH) {
		return std::get<NodePath>(storage);
	}
	// Only the two string types are parsed as a path; other types give an empty one, not a path
	// made from their printed text.
	if (type == STRING || type == STRING_NAME) {
		return NodePath(stringify());
	}
	return NodePath();
}
Variant::operator Vector2() const {
	if (type == VECTOR2I) {
		Vector2i v = std::get<Vector2i>(storage);
		return Vector2(real_t(v.x), real_t(v.y));
	}
	return get_or<Vector2>(storage);
}
Variant::operator Vector2i() const {
	if (type == VECTOR2) {
		Vector2 v = std::get<Vector2>(storage);
		// Each component is truncated toward zero, so (1.7, -1.7) becomes (1, -1).
		return Vector2i(int32_t(v.x), int32_t(v.y));
	}
	return get_or<Vector2i>(storage);
}
Variant::operator Rect2() const {
	return get_or<Rect2>(storage);
}
Variant::operator Color() const {
	return get_or<Color>(storage);
}
Variant::operator Object *() const {
	if (auto slot = std::get_if<ObjectSlot>(&storage)) {
		// A counted slot's own reference keeps its pointer valid. Any other object may have been
		// freed since, so the id lookup decides and the stored pointer is not used.
		return slot->counted ? slot->pointer : ObjectDB::get_instance(slot->id);
	}
	return nullptr;
}
bool Variant::has_method(const StringName &p_method) const {
	const Object *object = type == OBJECT ? operator Object *() : nullptr;
	return object != nullptr && object->has_method(p_method);
}
Variant::operator Callable() const {
	return get_or<Callable>(storage);
}
Variant::operator Dictionary() const {
	return get_or<Dictionary>(storage);
}
Variant::operator Array() const {
	return get_or<Array>(storage);
}
Variant::operator PackedByteArray() const {
	return get_or<PackedByteArray>(storage);
}
Variant::operator PackedInt32Array() const {
	return get_or<PackedInt32Array>(storage);
}
Variant::operator PackedFloat32Array() const {
	return get_or<PackedFloat32Array>(storage);
}
Variant::operator PackedStringArray() const {
	return get_or<PackedStringArray>(storage);
}
Variant::operator PackedVector2Array() const {
	return get_or<PackedVector2Array>(storage);
}

bool Variant::operator==(const Variant &p_other) const {
	if (type != p_other.type) {
		// INT and FLOAT are the only types that compare across the tag: 1 equals 1.0, but true
		// does not equal 1, nor does a String equal a StringName.
		if ((type == INT || type == FLOAT) && (p_other.type == INT || p_other.type == FLOAT)) {
			return double(*this) == double(p_other);
		}
		return false;
	}
	return storage == p_other.storage;
}

static std::string shortest(double p_value) {
	char buffer[64];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), p_value);
	std::string text(buffer, result.ptr);
	// Marks whole numbers as floats: 3 becomes "3.0". The letters e and n leave "1e+20", "inf" and
	// "nan" as they are.
	if (text.find_first_of(".en") == std::string::npos) {
		text += ".0";
	}
	return text;
}

// As the engine prints an object: the extension class's own text where it has one, else
// "<Class#id>", after "Name:" for a named node. Ids print signed.
String Variant::object_text(const Object &p_object) {
	String text;
	if (p_object._extension_text(text)) {
		return text;
	}
	text = String("<" + offline::std_string(p_object.get_class()) + "#" +
				  std::to_string(int64_t(p_object.get_instance_id())) + ">");
	const Node *node = Object::cast_to<Node>(&p_object);
	if (node != nullptr && !node->get_name().is_empty()) {
		return String(node->get_name()) + ":" + text;
	}
	return text;
}

// Also serves the String, StringName and NodePath conversions, so a change to the text here
// changes their results too. Strings come back without quotes, and types with no case of their own
// give just their type name.
String Variant::stringify() const {
	switch (type) {
		case NIL:
			return "<null>";
		case BOOL:
			return std::get<bool>(storage) ? "true" : "false";
		case INT:
			return String::num_int64(std::get<int64_t>(storage));
		case FLOAT:
			return String(shortest(std::get<double>(storage)));
		case STRING:
			return std::get<String>(storage);
		case STRING_NAME:
			return String(std::get<StringName>(storage));
		case NODE_PATH:
			return String(std::get<NodePath>(storage));
		case VECTOR2: {
			Vector2 v = std::get<Vector2>(storage);
			return String("(" + shortest(v.x) + ", " + shortest(v.y) + ")");
		}
		case VECTOR2I: {
			Vector2i v = std::get<Vector2i>(storage);
			return String("(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")");
		}
		case OBJECT: {
			Object *object = operator Object *();
			if (!object) {
				return "<Object#null>";
			}
			return object_text(*object);
		}
		default:
			return get_type_name(type);
	}
}

String Variant::get_type_name(Type p_type) {
	// Indexed by the enum value, so the names must keep the order of Type. A type added to the
	// enum without a name here would leave a null entry at the end.
	static const char *names[VARIANT_MAX] = { "Nil", "bool", "int", "float", "String", "Vector2", "Vector2i", "Rect2",
		"Rect2i", "Vector3", "Vector3i", "Transform2D", "Vector4", "Vector4i", "Plane", "Quaternion", "AABB", "Basis",
		"Transform3D", "Projection", "Color", "StringName", "NodePath", "RID", "Object", "Callable", "Signal",
		"Dictionary", "Array", "PackedByteArray", "PackedInt32Array", "PackedInt64Array", "PackedFloat32Array",
		"PackedFloat64Array", "PackedStringArray", "PackedVector2Array", "PackedVector3Array", "PackedColorArray",
		"PackedVector4Array" };
	return p_type >= 0 && p_type < VARIANT_MAX ? names[p_type] : "<invalid>";
}

} // namespace godot
