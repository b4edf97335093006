// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/ref.hpp>.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

// Shares ownership of a reference-counted object: a non-null Ref holds one count, and the Ref
// whose unref drops the last one deletes the object. Copies add a count, moves hand theirs over
// unchanged, and raw pointers enter through init_ref because a new object already counts one.
template <typename T> class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		// Must come before unref: assigning a Ref to itself could otherwise drop the last count
		// and delete the object about to be kept.
		if (p_from.reference == reference) {
			return;
		}
		unref();
		reference = p_from.reference;
		if (reference) {
			reference->reference();
		}
	}
	void ref_pointer(T *p_ref) {
		if (p_ref && p_ref->init_ref()) {
			reference = p_ref;
		}
	}

public:
	Ref() = default;
	Ref(const Ref &p_from) { ref(p_from); }
	Ref(Ref &&p_from) noexcept : reference(p_from.reference) { p_from.reference = nullptr; }
	template <typename U> Ref(const Ref<U> &p_from) {
		// An object that is not a T leaves this Ref null instead of failing.
		T *r = Object::cast_to<T>(p_from.ptr());
		if (r && r->reference()) {
			reference = r;
		}
	}
	Ref(T *p_reference) { ref_pointer(p_reference); }
	Ref(const Variant &p_variant) {
		T *r = Object::cast_to<T>(static_cast<Object *>(p_variant));
		if (r && r->reference()) {
			reference = r;
		}
	}
	~Ref() { unref(); }

	Ref &operator=(const Ref &p_from) {
		ref(p_from);
		return *this;
	}
	Ref &operator=(Ref &&p_from) noexcept {
		if (this != &p_from) {
			unref();
			reference = p_from.reference;
			p_from.reference = nullptr;
		}
		return *this;
	}
	template <typename U> Ref &operator=(const Ref<U> &p_from) { return *this = Ref(p_from); }

	operator Variant() const { return Variant(static_cast<const Object *>(reference)); }
	T *ptr() const { return reference; }
	T *operator->() const { return reference; }
	T &operator*() const { return *reference; }
	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }
	bool operator==(const Ref &p_other) const { return reference == p_other.reference; }
	bool operator!=(const Ref &p_other) const { return reference != p_other.reference; }
	bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	bool operator!=(const T *p_ptr) const { return reference != p_ptr; }

	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		reference = nullptr;
	}
	// The temporary takes over the new object's initial count (1), ref adds this Ref's own (2),
	// and the temporary's destructor drops one again (1). Whatever was held before is released in
	// ref.
	void instantiate() { ref(Ref(memnew(T))); }
};

} // namespace godot
