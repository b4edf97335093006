// The one way this library shows its members to the engine.
//
// Accessors and plain methods are registered through the raw interface rather than
// bind_method/bind_vararg_method: the engine then sees exactly the declared flags, return
// value and argument, and every call reaches us whatever arguments it comes with.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <type_traits>

namespace quillmoor {

// How a stored field appears to the engine.
struct PropertyDeclaration {
	const char *name;
	godot::Variant::Type type;							 // OBJECT, FLOAT or INT
	const godot::StringName &(*objectClass)() = nullptr; // OBJECT: the class a value must be
	bool nodeHint = false;								 // OBJECT: a node class, shown with PROPERTY_HINT_NODE_TYPE
};

// What a field's C++ type is to the engine, and how its values cross over. The setter's checks
// have already passed when fromVariant runs, so for an object NIL is the only other value.
template <typename V> struct PropertyValue;

template <> struct PropertyValue<double> {
	static constexpr PropertyDeclaration declare(const char *p_name) { return { p_name, godot::Variant::FLOAT }; }
	static double fromVariant(const godot::Variant &p_value) { return p_value; }
	static godot::Variant toVariant(double p_value) { return p_value; }
};

template <> struct PropertyValue<int64_t> {
	static constexpr PropertyDeclaration declare(const char *p_name) { return { p_name, godot::Variant::INT }; }
	static int64_t fromVariant(const godot::Variant &p_value) { return p_value; }
	static godot::Variant toVariant(int64_t p_value) { return p_value; }
};

// A plain object pointer, such as a node the field holds without a count; null is "unset".
template <typename C> struct PropertyValue<C *> {
	static constexpr PropertyDeclaration declare(const char *p_name) {
		return { p_name, godot::Variant::OBJECT, &C::get_class_static, std::is_base_of_v<godot::Node, C> };
	}
	static C *fromVariant(const godot::Variant &p_value) {
		return godot::Object::cast_to<C>(static_cast<godot::Object *>(p_value));
	}
	static godot::Variant toVariant(C *p_value) { return p_value ? godot::Variant(p_value) : godot::Variant(); }
};

// A counted object, such as a resource; a null reference is "unset".
template <typename C> struct PropertyValue<godot::Ref<C>> {
	static constexpr PropertyDeclaration declare(const char *p_name) {
		return { p_name, godot::Variant::OBJECT, &C::get_class_static };
	}
	static godot::Ref<C> fromVariant(const godot::Variant &p_value) { return godot::Ref<C>(p_value); }
	static godot::Variant toVariant(const godot::Ref<C> &p_value) {
		return p_value.is_valid() ? godot::Variant(p_value.ptr()) : godot::Variant();
	}
};

// A property's declaration with the engine-side forms of the field's two accessors. The setter
// receives only values that passed the checks; for an object property NIL means "clear".
template <typename T> struct PropertyAccess {
	PropertyDeclaration declaration;
	godot::Variant (*get)(const T &p_instance);
	void (*set)(T &p_instance, const godot::Variant &p_value);
};

template <typename> struct GetterTraits;
template <typename T, typename V> struct GetterTraits<V (T::*)() const> {
	using Owner = T;
	using Value = std::remove_cvref_t<V>;
};

// A property row from a field's typed getter and setter: the getter's value type gives the
// property's Variant type and, for an object, its class and hint.
template <auto Getter, auto Setter>
constexpr PropertyAccess<typename GetterTraits<decltype(Getter)>::Owner> property(const char *p_name) {
	using Owner = typename GetterTraits<decltype(Getter)>::Owner;
	using Value = PropertyValue<typename GetterTraits<decltype(Getter)>::Value>;
	return { Value::declare(p_name), [](const Owner &p_instance) { return Value::toVariant((p_instance.*Getter)()); },
		[](Owner &p_instance, const godot::Variant &p_value) { (p_instance.*Setter)(Value::fromVariant(p_value)); } };
}

template <typename T> struct PlainMethod {
	const char *name;
	void (T::*method)();
};

godot::PropertyInfo describeProperty(const PropertyDeclaration &p_declaration);

// The setter's checks. Prints the refusal and returns false when the value must not be stored;
// p_value is null when the call came without arguments.
bool acceptsValue(const PropertyDeclaration &p_declaration, const godot::Variant *p_value);

// The typed (ptrcall) form of a property value.
godot::Variant readTyped(godot::Variant::Type p_type, GDExtensionConstTypePtr p_data);
void writeTyped(godot::Variant::Type p_type, const godot::Variant &p_value, GDExtensionTypePtr r_data);

// Registers one method exactly as declared; p_return and p_argument may be null.
void registerMethod(const godot::StringName &p_class, const char *p_name, void *p_userdata,
		GDExtensionClassMethodCall p_call, GDExtensionClassMethodPtrCall p_ptrcall, const godot::PropertyInfo *p_return,
		const godot::PropertyInfo *p_argument);
void registerProperty(const godot::StringName &p_class, const godot::PropertyInfo &p_info);

// The text the engine prints for one of its own nodes: "Name:<Class#id>", or "<Class#id>" while
// the node has no name. Each class returns it from _to_string, since the bindings would otherwise
// print every instance as "[Wrapped:0]".
godot::String engineNodeText(const godot::Node &p_node);

// Member registration needs the class to exist in the engine's class database already.
#define QUILLMOOR_REQUIRE_CLASS(m_class)                                                                               \
	CRASH_COND_MSG(!::godot::ClassDB::class_exists(m_class::get_class_static()), "Assertion failed")

template <typename T> struct Accessors {
	static void getterCall(void *p_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *,
			GDExtensionInt, GDExtensionVariantPtr r_return, GDExtensionCallError *r_error) {
		auto access = static_cast<const PropertyAccess<T> *>(p_userdata);
		*static_cast<godot::Variant *>(r_return) = access->get(*static_cast<const T *>(p_instance));
		r_error->error = GDEXTENSION_CALL_OK;
	}
	static void getterPtrcall(void *p_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *,
			GDExtensionTypePtr r_ret) {
		auto access = static_cast<const PropertyAccess<T> *>(p_userdata);
		writeTyped(access->declaration.type, access->get(*static_cast<const T *>(p_instance)), r_ret);
	}
	static void store(const PropertyAccess<T> &p_access, T *p_instance, const godot::Variant *p_value) {
		if (acceptsValue(p_access.declaration, p_value)) {
			p_access.set(*p_instance, *p_value);
		}
	}
	static void setterCall(void *p_userdata, GDExtensionClassInstancePtr p_instance,
			const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_count, GDExtensionVariantPtr r_return,
			GDExtensionCallError *r_error) {
		auto access = static_cast<const PropertyAccess<T> *>(p_userdata);
		const godot::Variant *value = p_count > 0 ? static_cast<const godot::Variant *>(p_args[0]) : nullptr;
		store(*access, static_cast<T *>(p_instance), value);
		*static_cast<godot::Variant *>(r_return) = godot::Variant();
		r_error->error = GDEXTENSION_CALL_OK;
	}
	static void setterPtrcall(void *p_userdata, GDExtensionClassInstancePtr p_instance,
			const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr) {
		auto access = static_cast<const PropertyAccess<T> *>(p_userdata);
		godot::Variant value = readTyped(access->declaration.type, p_args[0]);
		store(*access, static_cast<T *>(p_instance), &value);
	}
	static void methodCall(void *p_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *,
			GDExtensionInt, GDExtensionVariantPtr r_return, GDExtensionCallError *r_error) {
		auto method = static_cast<const PlainMethod<T> *>(p_userdata);
		(static_cast<T *>(p_instance)->*method->method)();
		*static_cast<godot::Variant *>(r_return) = godot::Variant();
		r_error->error = GDEXTENSION_CALL_OK;
	}
	static void methodPtrcall(void *p_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *,
			GDExtensionTypePtr) {
		auto method = static_cast<const PlainMethod<T> *>(p_userdata);
		(static_cast<T *>(p_instance)->*method->method)();
	}
};

// Binds "_mproxy_get_<name>", then "_mproxy_set_<name>", then the property naming both.
// p_access must live as long as the class stays registered.
template <typename T> void bindProperty(const PropertyAccess<T> &p_access) {
	const godot::StringName &owner = T::get_class_static();
	const godot::PropertyInfo info = describeProperty(p_access.declaration);
	void *userdata = const_cast<PropertyAccess<T> *>(&p_access);
	const godot::String getter = godot::String("_mproxy_get_") + p_access.declaration.name;
	const godot::String setter = godot::String("_mproxy_set_") + p_access.declaration.name;
	registerMethod(owner, getter.utf8().get_data(), userdata, &Accessors<T>::getterCall, &Accessors<T>::getterPtrcall,
			&info, nullptr);
	registerMethod(owner, setter.utf8().get_data(), userdata, &Accessors<T>::setterCall, &Accessors<T>::setterPtrcall,
			nullptr, &info);
	registerProperty(owner, info);
}

// Binds a method that takes and returns nothing and ignores whatever arguments a call brings.
template <typename T> void bindPlainMethod(const PlainMethod<T> &p_method) {
	registerMethod(T::get_class_static(), p_method.name, const_cast<PlainMethod<T> *>(&p_method),
			&Accessors<T>::methodCall, &Accessors<T>::methodPtrcall, nullptr, nullptr);
}

} // namespace quillmoor
