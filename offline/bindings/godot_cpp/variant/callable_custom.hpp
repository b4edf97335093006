// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/callable_custom.hpp>.
#pragma once

#include <godot_cpp/variant/variant.hpp>

namespace godot {

// The least a callable must offer: its target object, an optional argument count and the call
// itself.
class CallableCustomBase {
public:
	virtual ObjectID get_object() const = 0;
	virtual int get_argument_count(bool &r_is_valid) const {
		// By default the count is unknown. The 0 returned below means nothing while r_is_valid is
		// false.
		r_is_valid = false;
		return 0;
	}
	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value,
			GDExtensionCallError &r_call_error) const = 0;
	// Must stay virtual, because Callable owns its custom callable through a base class pointer.
	virtual ~CallableCustomBase() {}
};

// The engine deletes a custom callable when its last Callable copy goes.
class CallableCustom : public CallableCustomBase {
public:
	// Comparison goes through plain function pointers taking base pointers, so an implementation
	// has to cast both sides to its own type.
	typedef bool (*CompareEqualFunc)(const CallableCustom *p_a, const CallableCustom *p_b);
	typedef bool (*CompareLessFunc)(const CallableCustom *p_a, const CallableCustom *p_b);

	virtual uint32_t hash() const = 0;
	virtual String get_as_text() const = 0;
	virtual CompareEqualFunc get_compare_equal_func() const = 0;
	virtual CompareLessFunc get_compare_less_func() const = 0;
	virtual bool is_valid() const;
	virtual ObjectID get_object() const override = 0;
	virtual void call(const Variant **p_arguments, int p_argcount, Variant &r_return_value,
			GDExtensionCallError &r_call_error) const override = 0;
};

} // namespace godot
