#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

typedef void GodotObject;

class ClassDB;

class Wrapped {
protected:
	// The engine's notifications; engine classes react to those they need (freeing, the tree).
	virtual void _notificationv(int32_t p_what, bool p_reversed = false) {
		(void)p_what;
		(void)p_reversed;
	}

public:
	static const StringName &get_class_static() {
		static const StringName name("Wrapped");
		return name;
	}
	static void initialize_class() {}
	virtual const StringName &_get_class_namev() const { return get_class_static(); }

	// One address per class, and a walk up the class chain that compares them: what
	// Object::cast_to asks, without the cost of dynamic_cast on a deep hierarchy.
	static const void *_offline_class_tag() {
		static const char tag = 0;
		return &tag;
	}
	virtual bool _offline_has_class_tag(const void *p_tag) const { return p_tag == _offline_class_tag(); }
	virtual ~Wrapped() = default;

	// In the offline engine the engine object and its wrapper are one and the same.
	GodotObject *_owner = nullptr;
};

} // namespace godot

// Shared by engine and extension classes: names, the parent type and the dynamic class name.
#define GDOFFLINE_CLASS_COMMON(m_class, m_inherits)                                                                    \
private:                                                                                                               \
	friend class ::godot::ClassDB;                                                                                     \
	friend class OfflineEngine;                                                                                        \
                                                                                                                       \
public:                                                                                                                \
	using self_type = m_class;                                                                                         \
	using parent_type = m_inherits;                                                                                    \
	static const ::godot::StringName &get_class_static() {                                                             \
		static const ::godot::StringName name(#m_class);                                                               \
		return name;                                                                                                   \
	}                                                                                                                  \
	static const ::godot::StringName &get_parent_class_static() {                                                      \
		return m_inherits::get_class_static();                                                                         \
	}                                                                                                                  \
	/* The object is its own binding (see _owner), so the engine never calls these. */                                 \
	static constexpr GDExtensionInstanceBindingCallbacks _gde_binding_callbacks = { nullptr, nullptr, nullptr };       \
	const ::godot::StringName &_get_class_namev() const override {                                                     \
		return m_class::get_class_static();                                                                            \
	}                                                                                                                  \
	static const void *_offline_class_tag() {                                                                          \
		static const char tag = 0;                                                                                     \
		return &tag;                                                                                                   \
	}                                                                                                                  \
	bool _offline_has_class_tag(const void *p_tag) const override {                                                    \
		return p_tag == m_class::_offline_class_tag() || m_inherits::_offline_has_class_tag(p_tag);                    \
	}

// An extension class: its members are bound once, the first time the class is registered.
#define GDCLASS(m_class, m_inherits)                                                                                   \
	GDOFFLINE_CLASS_COMMON(m_class, m_inherits)                                                                        \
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
private:

// An engine class of the offline engine: registered by the engine itself at start-up.
#define GDOFFLINE_ENGINE_CLASS(m_class, m_inherits)                                                                    \
	GDOFFLINE_CLASS_COMMON(m_class, m_inherits)                                                                        \
	static void initialize_class() {}                                                                                  \
                                                                                                                       \
private:
