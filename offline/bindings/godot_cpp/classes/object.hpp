// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/object.hpp>.
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <memory>
#include <vector>

namespace godot {

class Object : public Wrapped {
	GDEXTENSION_CLASS(Object, Wrapped)

public:
	enum ConnectFlags {
		CONNECT_DEFERRED = 1,
		CONNECT_PERSIST = 2,
		CONNECT_ONE_SHOT = 4,
		CONNECT_REFERENCE_COUNTED = 8,
	};
	static const int NOTIFICATION_POSTINITIALIZE = 0;
	static const int NOTIFICATION_PREDELETE = 1;

	Object();
	~Object() override;
	Object(const Object &) = delete;
	Object &operator=(const Object &) = delete;

	template <typename T> static T *cast_to(Object *p_object) {
		return p_object && p_object->_is_of_class(&T::_gde_binding_callbacks) ? static_cast<T *>(p_object) : nullptr;
	}
	template <typename T> static const T *cast_to(const Object *p_object) {
		return p_object && p_object->_is_of_class(&T::_gde_binding_callbacks) ? static_cast<const T *>(p_object)
																			  : nullptr;
	}

	String get_class() const { return String(_get_class_namev()); }
	bool is_class(const String &p_class) const;
	void set(const StringName &p_property, const Variant &p_value);
	Variant get(const StringName &p_property) const;
	TypedArray<Dictionary> get_property_list() const;
	TypedArray<Dictionary> get_method_list() const;
	TypedArray<Dictionary> get_signal_list() const;
	uint64_t get_instance_id() const { return instance_id; }
	bool has_method(const StringName &p_method) const;
	bool has_signal(const StringName &p_signal) const;

	Error connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags = 0);
	void disconnect(const StringName &p_signal, const Callable &p_callable);
	bool is_connected(const StringName &p_signal, const Callable &p_callable) const;
	TypedArray<Dictionary> get_signal_connection_list(const StringName &p_signal) const;

	template <typename... Args> Variant call(const StringName &p_method, const Args &...p_args) {
		Variant values[sizeof...(Args) + 1] = { Variant(p_args)..., Variant() };
		const Variant *args[sizeof...(Args) + 1];
		for (size_t i = 0; i < sizeof...(Args); i++) {
			args[i] = &values[i];
		}
		GDExtensionCallError error {};
		return callp(p_method, args, int(sizeof...(Args)), error);
	}
	template <typename... Args> Variant call_deferred(const StringName &p_method, const Args &...p_args) {
		queue_deferred(p_method, std::vector<Variant> { Variant(p_args)... });
		return Variant();
	}
	template <typename... Args> Error emit_signal(const StringName &p_signal, const Args &...p_args) {
		Variant values[sizeof...(Args) + 1] = { Variant(p_args)..., Variant() };
		const Variant *args[sizeof...(Args) + 1];
		for (size_t i = 0; i < sizeof...(Args); i++) {
			args[i] = &values[i];
		}
		return emit_signalp(p_signal, args, int(sizeof...(Args)));
	}

	Variant callp(const StringName &p_method, const Variant **p_args, int p_argcount, GDExtensionCallError &r_error);

protected:
	static void _bind_methods() {}
	// Properties that no class declares, such as a tile set's per-tile data: a class that
	// serves some takes them here (an extension class as with the bindings' _set and _get).
	virtual bool _set(const StringName &p_name, const Variant &p_property);
	virtual bool _get(const StringName &p_name, Variant &r_property) const;

private:
	Error emit_signalp(const StringName &p_signal, const Variant **p_args, int p_argcount);
	void queue_deferred(const StringName &p_method, std::vector<Variant> p_args);

	struct Connection {
		Callable callable;
		uint32_t flags = 0;
	};
	// Shared with the emissions under way, which walk the list as it was when they began: a
	// change meanwhile copies it first, and an emission that changes nothing copies nothing.
	struct SignalConnections {
		StringName signal;
		std::shared_ptr<std::vector<Connection>> connections;
	};
	uint64_t instance_id = 0;
	std::vector<SignalConnections> signal_connections;
	// Emissions and engine calls under way on this object: freeing it meanwhile is refused.
	uint32_t lock_count = 0;
	uint32_t emitting_count = 0;
	friend class ObjectLock;

	SignalConnections *find_connections(const StringName &p_signal);
	static std::vector<Connection> &changeable(SignalConnections &r_entry);
	const SignalConnections *find_connections(const StringName &p_signal) const;
	Variant call_free(GDExtensionCallError &r_error);
};

} // namespace godot
