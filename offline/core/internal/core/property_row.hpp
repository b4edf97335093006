// An engine class's property row from its getter and setter: add_property<&Class::get_x,
// &Class::set_x, Reader>(class, info). Either side may also be a field, for a value the bindings
// give no accessor. The Reader decides which values the property takes; a setter that returns
// bool may refuse a value as well.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <core/class_info.hpp>

#include <functional>
#include <type_traits>

namespace godot::offline_detail {

template <typename> constexpr bool is_ref = false;
template <typename T> constexpr bool is_ref<Ref<T>> = true;

// Any value, converted as the Variant converts it: what an engine setter does that checks nothing.
struct AnyValue {
	template <typename V> static bool read(const Variant &p_value, V &r_value) {
		if constexpr (std::is_enum_v<V> || (std::is_integral_v<V> && !std::is_same_v<V, bool>)) {
			r_value = V(int64_t(p_value));
		} else if constexpr (is_ref<V>) {
			r_value = V(p_value);
		} else {
			r_value = p_value;
		}
		return true;
	}
};

// Only a value of the property's own Variant type.
template <Variant::Type Type> struct OfType {
	template <typename V> static bool read(const Variant &p_value, V &r_value) {
		return p_value.get_type() == Type && AnyValue::read(p_value, r_value);
	}
};

// A number: a scene file may write a float property as an integer; anything else is the wrong type.
struct RealNumber {
	static bool read(const Variant &p_value, double &r_real) {
		if (p_value.get_type() == Variant::FLOAT || p_value.get_type() == Variant::INT) {
			r_real = double(p_value);
			return true;
		}
		return false;
	}
};

// A resource property takes null or an object of the property's class.
struct ResourceOrNull {
	template <typename T> static bool read(const Variant &p_value, Ref<T> &r_resource) {
		if (p_value.get_type() == Variant::NIL) {
			r_resource = Ref<T>();
			return true;
		}
		Object *object = p_value;
		if (p_value.get_type() != Variant::OBJECT || (object && !Object::cast_to<T>(object))) {
			return false;
		}
		r_resource = Ref<T>(p_value);
		return true;
	}
};

namespace property_detail {

template <typename> struct Member;
template <typename C, typename V> struct Member<V C::*> {
	using Owner = C;
	using Value = V;
};
template <typename C, typename R> struct Member<R (C::*)() const> { using Owner = C; };
template <typename C, typename R, typename A> struct Member<R (C::*)(A)> {
	using Owner = C;
	using Value = std::remove_cvref_t<A>;
};

template <typename V> Variant to_variant(const V &p_value) {
	if constexpr (std::is_enum_v<V> || (std::is_integral_v<V> && !std::is_same_v<V, bool>)) {
		return Variant(int64_t(p_value));
	} else {
		return Variant(p_value);
	}
}

} // namespace property_detail

template <auto Getter, auto Setter, typename Reader = AnyValue>
void add_property(const StringName &p_class, const PropertyInfo &p_info) {
	using GetOwner = typename property_detail::Member<decltype(Getter)>::Owner;
	using SetOwner = typename property_detail::Member<decltype(Setter)>::Owner;
	using Value = typename property_detail::Member<decltype(Setter)>::Value;
	const auto set = [](Object *p_object, const Variant &p_value) {
		Value value {};
		if (!Reader::read(p_value, value)) {
			return false;
		}
		SetOwner &owner = self<SetOwner>(p_object);
		if constexpr (std::is_member_object_pointer_v<decltype(Setter)>) {
			owner.*Setter = std::move(value);
			return true;
		} else if constexpr (std::is_same_v<decltype((owner.*Setter)(value)), bool>) {
			return (owner.*Setter)(value);
		} else {
			(owner.*Setter)(value);
			return true;
		}
	};
	const auto get = [](const Object *p_object) {
		return property_detail::to_variant(std::invoke(Getter, self<GetOwner>(p_object)));
	};
	add_engine_property(p_class, p_info, set, get);
}

} // namespace godot::offline_detail
