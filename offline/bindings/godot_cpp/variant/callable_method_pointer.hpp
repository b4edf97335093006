// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/callable_method_pointer.hpp>.
#pragma once

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <type_traits>
#include <utility>

namespace godot {

namespace offline_detail {

// Turns one Variant argument into the type a method parameter expects. References and const are
// stripped first, so a const String & parameter is served by a String value that lives until the
// method returns.
template <typename P> struct VariantCaster {
	using Value = std::remove_cv_t<std::remove_reference_t<P>>;
	static Value cast(const Variant &p_value) {
		// Object pointers take two steps, Variant to Object * and then to the wanted class, as
		// Variant has no conversion to derived pointers.
		if constexpr (std::is_pointer_v<Value>) {
			return Object::cast_to<std::remove_pointer_t<Value>>(static_cast<Object *>(p_value));
		} else {
			return static_cast<Value>(p_value);
		}
	}
};

} // namespace offline_detail

// A callable to a C++ member function; it holds its object by id and never calls a freed one.
template <typename T, typename R, typename... P> class CallableCustomMethodPointer : public CallableCustom {
	using Method = R (T::*)(P...);

	// The id decides whether the object still lives; the raw pointer beside it must not be
	// followed before that check.
	ObjectID object;
	T *instance;
	Method method;

	template <size_t... I> void invoke(const Variant **p_args, Variant &r_return, std::index_sequence<I...>) const {
		if constexpr (std::is_void_v<R>) {
			(instance->*method)(offline_detail::VariantCaster<P>::cast(*p_args[I])...);
			// A void method still overwrites the result with NIL, so no earlier value is left in
			// it.
			r_return = Variant();
		} else {
			r_return = Variant((instance->*method)(offline_detail::VariantCaster<P>::cast(*p_args[I])...));
		}
	}
	static bool compare_equal(const CallableCustom *p_a, const CallableCustom *p_b) {
		auto a = static_cast<const CallableCustomMethodPointer *>(p_a);
		auto b = static_cast<const CallableCustomMethodPointer *>(p_b);
		// Compares ids instead of pointers, since a freed object's address can be reused. Both
		// arguments must be of this same template instance for the casts to hold.
		return a->object == b->object && a->method == b->method;
	}
	static bool compare_less(const CallableCustom *p_a, const CallableCustom *p_b) {
		return uint64_t(static_cast<const CallableCustomMethodPointer *>(p_a)->object) <
			   uint64_t(static_cast<const CallableCustomMethodPointer *>(p_b)->object);
	}

public:
	CallableCustomMethodPointer(T *p_instance, Method p_method) :
			object(p_instance->get_instance_id()), instance(p_instance), method(p_method) {}

	// Spreads neighbouring ids by multiplication and keeps the low 32 bits: id 2 gives 5308871522,
	// cut to 1013904226. The method is left out, so two methods of one object share a hash; equal
	// callables still hash alike.
	uint32_t hash() const override { return uint32_t(uint64_t(object) * 2654435761u); }
	String get_as_text() const override { return "CallableCustomMethodPointer"; }
	CompareEqualFunc get_compare_equal_func() const override { return &compare_equal; }
	CompareLessFunc get_compare_less_func() const override { return &compare_less; }
	ObjectID get_object() const override { return object; }
	int get_argument_count(bool &r_is_valid) const override {
		r_is_valid = true;
		return int(sizeof...(P));
	}
	void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value,
			GDExtensionCallError &r_call_error) const override {
		// This test must come first: instance is dangling once the object has been freed.
		if (ObjectDB::get_instance(object) == nullptr) {
			r_call_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
			ERR_PRINT("Invalid Object id, can't call method.");
			return;
		}
		// The count must match exactly, since invoke reads one argument per parameter. For a
		// two-parameter method, one argument reports TOO_FEW and three report TOO_MANY, both with
		// expected set to 2.
		if (p_argcount != int(sizeof...(P))) {
			r_call_error.error = p_argcount < int(sizeof...(P)) ? GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS
																: GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
			r_call_error.expected = int32_t(sizeof...(P));
			return;
		}
		r_call_error.error = GDEXTENSION_CALL_OK;
		invoke(p_arguments, r_return_value, std::index_sequence_for<P...>());
	}
};

template <typename T, typename R, typename... P>
Callable create_custom_callable_function_pointer(T *p_instance, R (T::*p_method)(P...)) {
	using Custom = CallableCustomMethodPointer<T, R, P...>;
	// The new object passes to the Callable, which shares it among its copies; nothing else may
	// delete it.
	return Callable(memnew(Custom(p_instance, p_method)));
}

} // namespace godot

#define callable_mp(I, M) ::godot::create_custom_callable_function_pointer(I, M)
