#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <offline/text.hpp>

#include <charconv>
#include <mutex>
#include <unordered_set>

namespace godot {

String operator+(const char *p_left, const String &p_right) {
	return String(p_left) + p_right;
}

String String::num_int64(int64_t p_number, int64_t p_base, bool p_capitalize_hex) {
	if (p_base < 2 || p_base > 36) {
		p_base = 10;
	}
	char buffer[72];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), p_number, int(p_base));
	std::string text(buffer, result.ptr);
	if (p_capitalize_hex) {
		for (char &c : text) {
			c = char(std::toupper(static_cast<unsigned char>(c)));
		}
	}
	return String(text);
}

String String::num(double p_number, int64_t p_decimals) {
	char buffer[64];
	std::to_chars_result result = p_decimals < 0 ? std::to_chars(buffer, buffer + sizeof(buffer), p_number)
												 : std::to_chars(buffer, buffer + sizeof(buffer), p_number,
														   std::chars_format::fixed, int(p_decimals));
	return String(std::string(buffer, result.ptr));
}

const std::string *StringName::intern(const std::string &p_text) {
	static std::mutex mutex;
	static std::unordered_set<std::string> *names = new std::unordered_set<std::string>();
	std::lock_guard<std::mutex> lock(mutex);
	return &*names->insert(p_text).first;
}

StringName::StringName() {
	static const std::string *empty = intern("");
	interned = empty;
}

void NodePath::parse(const std::string &p_text) {
	names.clear();
	absolute = !p_text.empty() && p_text[0] == '/';
	size_t start = absolute ? 1 : 0;
	while (start <= p_text.size()) {
		size_t end = p_text.find('/', start);
		if (end == std::string::npos) {
			end = p_text.size();
		}
		if (end > start) {
			names.emplace_back(p_text.substr(start, end - start));
		}
		start = end + 1;
	}
}

String::String(const NodePath &p_path) {
	data = p_path.absolute ? "/" : "";
	for (size_t i = 0; i < p_path.names.size(); i++) {
		if (i) {
			data += "/";
		}
		data += offline::std_string(p_path.names[i]);
	}
}

// Arrays.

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

// Callables.

bool CallableCustom::is_valid() const {
	return ObjectDB::get_instance(get_object()) != nullptr;
}

Callable::Callable(Object *p_object, const StringName &p_method) :
		object(p_object ? p_object->get_instance_id() : 0), method(p_method) {}

Callable::Callable(CallableCustom *p_custom) : custom(p_custom) {}

bool Callable::is_valid() const {
	if (custom) {
		return custom->is_valid();
	}
	Object *target = ObjectDB::get_instance(object);
	return target && target->has_method(method);
}

Object *Callable::get_object() const {
	return ObjectDB::get_instance(get_object_id());
}

ObjectID Callable::get_object_id() const {
	return custom ? custom->get_object() : object;
}

void Callable::callp(const Variant **p_args, int p_argcount, Variant &r_return, GDExtensionCallError &r_error) const {
	if (custom) {
		custom->call(p_args, p_argcount, r_return, r_error);
		return;
	}
	Object *target = ObjectDB::get_instance(object);
	if (!target) {
		r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
		return;
	}
	r_return = target->callp(method, p_args, p_argcount, r_error);
}

bool Callable::operator==(const Callable &p_other) const {
	if (custom || p_other.custom) {
		if (!custom || !p_other.custom) {
			return false;
		}
		if (custom == p_other.custom) {
			return true;
		}
		auto equal = custom->get_compare_equal_func();
		return equal == p_other.custom->get_compare_equal_func() && equal(custom.get(), p_other.custom.get());
	}
	return object == p_other.object && method == p_other.method;
}

// Variant.

void Variant::set_object(const Object *p_object) {
	type = OBJECT;
	ObjectSlot slot;
	slot.pointer = const_cast<Object *>(p_object);
	slot.id = p_object ? p_object->get_instance_id() : 0;
	if (auto counted = dynamic_cast<RefCounted *>(slot.pointer)) {
		slot.counted = counted->init_ref();
	}
	storage = slot;
}

void Variant::take_reference() {
	if (auto slot = std::get_if<ObjectSlot>(&storage); slot && slot->counted) {
		static_cast<RefCounted *>(slot->pointer)->reference();
	}
}

void Variant::drop_reference() {
	if (auto slot = std::get_if<ObjectSlot>(&storage); slot && slot->counted) {
		auto counted = static_cast<RefCounted *>(slot->pointer);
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
	p_other.type = NIL;
	p_other.storage = std::monostate();
}

Variant &Variant::operator=(const Variant &p_other) {
	if (this != &p_other) {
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
	static const char *names[VARIANT_MAX] = { "Nil", "bool", "int", "float", "String", "Vector2", "Vector2i", "Rect2",
		"Rect2i", "Vector3", "Vector3i", "Transform2D", "Vector4", "Vector4i", "Plane", "Quaternion", "AABB", "Basis",
		"Transform3D", "Projection", "Color", "StringName", "NodePath", "RID", "Object", "Callable", "Signal",
		"Dictionary", "Array", "PackedByteArray", "PackedInt32Array", "PackedInt64Array", "PackedFloat32Array",
		"PackedFloat64Array", "PackedStringArray", "PackedVector2Array", "PackedVector3Array", "PackedColorArray",
		"PackedVector4Array" };
	return p_type >= 0 && p_type < VARIANT_MAX ? names[p_type] : "<invalid>";
}

} // namespace godot
