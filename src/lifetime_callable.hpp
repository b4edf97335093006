// A callable of a one-argument method of one of the library's instances, for signals emitted
// often, such as a worker's area reports. The engine asks a callable whether it is valid at
// every emission; callable_mp answers by looking the object up in the engine and taking its
// binding, which takes the engine's locks each time. This one answers from the instance's
// Lifetime ticket, which ends exactly when that lookup would start to fail (lifetime.hpp).
// It is told apart from other callables, and prints, as callable_mp's would.
#pragma once

#include "lifetime.hpp"

#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>

#include <cstdint>
#include <cstring>
#include <functional>

namespace quillmoor {

template <typename T> class LifetimeCallable final : public godot::CallableCustom {
public:
	using Method = void (T::*)(const godot::Variant &);

	// A Callable that owns a new LifetimeCallable, as callable_mp(p_instance, p_method) does.
	static godot::Callable make(T *p_instance, Lifetime::Ticket p_ticket, Method p_method) {
		return godot::Callable(memnew(LifetimeCallable(p_instance, p_ticket, p_method)));
	}

	uint32_t hash() const override {
		return uint32_t(std::hash<uint64_t>()(uint64_t(object)) ^ std::hash<uint64_t>()(methodKey()));
	}
	godot::String get_as_text() const override { return "<CallableCustom>"; }
	CompareEqualFunc get_compare_equal_func() const override { return &equal; }
	CompareLessFunc get_compare_less_func() const override { return &less; }

	// With every ticket in use an instance has none, and is checked by its id as usual.
	bool is_valid() const override { return ticket.valid() ? ticket.alive() : godot::CallableCustom::is_valid(); }
	godot::ObjectID get_object() const override { return object; }
	int get_argument_count(bool &r_is_valid) const override {
		r_is_valid = true;
		return 1;
	}

	void call(const godot::Variant **p_arguments, int p_argcount, godot::Variant &r_return_value,
			GDExtensionCallError &r_call_error) const override {
		r_return_value = godot::Variant();
		if (p_argcount != 1) {
			r_call_error.error = p_argcount < 1 ? GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS
												: GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
			r_call_error.expected = 1;
			return;
		}
		(instance->*method)(*p_arguments[0]);
		r_call_error.error = GDEXTENSION_CALL_OK;
	}

private:
	LifetimeCallable(T *p_instance, Lifetime::Ticket p_ticket, Method p_method) :
			instance(p_instance), object(p_instance->get_instance_id()), ticket(p_ticket), method(p_method) {}

	// Equal when they call the same method of the same object, as callable_mp's are.
	static bool equal(const CallableCustom *p_a, const CallableCustom *p_b) {
		auto a = static_cast<const LifetimeCallable *>(p_a);
		auto b = static_cast<const LifetimeCallable *>(p_b);
		return a->object == b->object && a->method == b->method;
	}
	static bool less(const CallableCustom *p_a, const CallableCustom *p_b) {
		auto a = static_cast<const LifetimeCallable *>(p_a);
		auto b = static_cast<const LifetimeCallable *>(p_b);
		if (a->object != b->object) {
			return uint64_t(a->object) < uint64_t(b->object);
		}
		return a->methodKey() < b->methodKey();
	}

	// The method's first word (its address, or its slot in the vtable), for hashing and ordering;
	// equality compares the whole member pointer.
	uint64_t methodKey() const {
		uint64_t key = 0;
		std::memcpy(&key, &method, sizeof(key) < sizeof(method) ? sizeof(key) : sizeof(method));
		return key;
	}

	T *instance;
	godot::ObjectID object;
	Lifetime::Ticket ticket;
	Method method;
};

} // namespace quillmoor
