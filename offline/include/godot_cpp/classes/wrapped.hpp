// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/wrapped.hpp>.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <type_traits>

namespace godot {

typedef void GodotObject;

class ClassDB;

class Wrapped {
	friend class Object;
	friend class Variant;
	friend class OfflineEngine;

	// The dynamic class name, and whether the object is of the class whose binding callbacks
	// (one address per class) are given: what Object::cast_to asks, without dynamic_cast.
	virtual const StringName &_get_class_namev() const { return get_class_static(); }
	virtual bool _is_of_class(const void *p_class) const {
		(void)p_class;
		return false;
	}
	// An extension class's own text for the engine's to_string, when it defines _to_string.
	virtual bool _extension_text(String &r_text) const {
		(void)r_text;
		return false;
	}

protected:
	// The engine's notifications; engine classes react to those they need (freeing, the tree).
	virtual void _notificationv(int32_t p_what, bool p_reversed = false) {
		(void)p_what;
		(void)p_reversed;
	}

public:
	// An extension class that declares its own receives every notification there, as in Godot:
	// after its parent classes, or before them for a reversed one (freeing).
	void _notification(int p_what) { (void)p_what; }
	static constexpr auto _get_notification() { return &Wrapped::_notification; }

	static const StringName &get_class_static() {
		static const StringName name("Wrapped");
		return name;
	}
	static void initialize_class() {}
	virtual ~Wrapped() = default;

	// In the offline engine the engine object and its wrapper are one and the same.
	GodotObject *_owner = nullptr;
};

} // namespace godot

// What every class macro gives a class: its names, its parent type and its dynamic class name;
// an engine class keeps Wrapped's empty initialize_class. The engine side (ClassDB,
// OfflineEngine) reaches what the class keeps private.
#define GDEXTENSION_CLASS_ALIAS(m_class, m_alias_for, m_inherits)                                                      \
private:                                                                                                               \
	friend class ::godot::ClassDB;                                                                                     \
	friend class OfflineEngine;                                                                                        \
	const ::godot::StringName &_get_class_namev() const override {                                                     \
		return m_class::get_class_static();                                                                            \
	}                                                                                                                  \
	bool _is_of_class(const void *p_class) const override {                                                            \
		/* Up the parent types, comparing each one's address; the compiler unrolls it. */                              \
		auto walk = [p_class](auto p_walk, auto *p_type) -> bool {                                                     \
			using T = std::remove_pointer_t<decltype(p_type)>;                                                         \
			if constexpr (std::is_same_v<T, ::godot::Wrapped>) {                                                       \
				return false;                                                                                          \
			} else {                                                                                                   \
				return p_class == &T::_gde_binding_callbacks ||                                                        \
					   p_walk(p_walk, static_cast<typename T::parent_type *>(nullptr));                                \
			}                                                                                                          \
		};                                                                                                             \
		return walk(walk, static_cast<m_class *>(nullptr));                                                            \
	}                                                                                                                  \
                                                                                                                       \
public:                                                                                                                \
	typedef m_class self_type;                                                                                         \
	typedef m_inherits parent_type;                                                                                    \
	static const ::godot::StringName &get_class_static() {                                                             \
		static const ::godot::StringName string_name(#m_alias_for);                                                    \
		return string_name;                                                                                            \
	}                                                                                                                  \
	static const ::godot::StringName &get_parent_class_static() {                                                      \
		return m_inherits::get_class_static();                                                                         \
	}                                                                                                                  \
	/* Which class declares the _notification this one has: its type names that class. */                              \
	static constexpr auto _get_notification() {                                                                        \
		return &m_class::_notification;                                                                                \
	}                                                                                                                  \
	/* The object is its own binding (see _owner), so the engine never calls these. */                                 \
	static constexpr GDExtensionInstanceBindingCallbacks _gde_binding_callbacks = { nullptr, nullptr, nullptr };       \
                                                                                                                       \
private:

// An extension class: its members are bound once, the first time the class is registered.
#define GDCLASS(m_class, m_inherits)                                                                                   \
	GDEXTENSION_CLASS_ALIAS(m_class, m_class, m_inherits)                                                              \
	template <typename T> static bool _text_of(const T &p_object, ::godot::String &r_text) {                           \
		if constexpr (requires { p_object._to_string(); }) {                                                           \
			r_text = p_object._to_string();                                                                            \
			return true;                                                                                               \
		} else { /* the bindings' own default for an extension class, which knows no better */                         \
			r_text = "[Wrapped:0]";                                                                                    \
			return true;                                                                                               \
		}                                                                                                              \
	}                                                                                                                  \
	bool _extension_text(::godot::String &r_text) const override {                                                     \
		return _text_of(*this, r_text);                                                                                \
	}                                                                                                                  \
                                                                                                                       \
public:                                                                                                                \
	static void initialize_class() {                                                                                   \
		static bool initialized = false;                                                                               \
		if (initialized) {                                                                                             \
			return;                                                                                                    \
		}                                                                                                              \
		m_inherits::initialize_class();                                                                                \
		if (&m_class::_bind_methods != &m_inherits::_bind_methods) {                                                   \
			m_class::_bind_methods();                                                                                  \
		}                                                                                                              \
		initialized = true;                                                                                            \
	}                                                                                                                  \
                                                                                                                       \
protected:                                                                                                             \
	void _notificationv(int32_t p_what, bool p_reversed = false) override {                                            \
		if (!p_reversed) {                                                                                             \
			m_inherits::_notificationv(p_what, p_reversed);                                                            \
		}                                                                                                              \
		if constexpr (!std::is_same_v<decltype(m_class::_get_notification()),                                          \
							  decltype(m_inherits::_get_notification())>) {                                            \
			m_class::_notification(p_what);                                                                            \
		}                                                                                                              \
		if (p_reversed) {                                                                                              \
			m_inherits::_notificationv(p_what, p_reversed);                                                            \
		}                                                                                                              \
	}                                                                                                                  \
                                                                                                                       \
private:

// An engine class: registered by the engine itself at start-up (classes.cpp).
#define GDEXTENSION_CLASS(m_class, m_inherits) GDEXTENSION_CLASS_ALIAS(m_class, m_class, m_inherits)
