/*
 * Gives each object an id for its whole life, reaches its properties and methods by name, and
 * delivers its signals. Name lookups walk the class chain; a property that names a setter or
 * getter goes through callp, which holds an ObjectLock while the method runs. emit_signalp holds
 * one too and walks a shared list of connections, which changeable copies before anyone alters it.
 * Freeing ends in destroy: call_free consults the locks first, object_destroy does not. The
 * RefCounted operations only count and report the last release, leaving deletion to the caller.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>
#include <offline/text.hpp>

#include <core/class_info.hpp>
#include <core/class_listing.hpp>
#include <core/deferred_queues.hpp>
#include <core/object_access.hpp>
#include <core/object_db.hpp>

#include <algorithm>
#include <vector>

namespace godot {

namespace internal {
Object *get_object_instance_binding(GodotObject *p_engine_object) {
	// The handle is untyped, so it must be read back as Wrapped, the type it was stored from in
	// the constructor, before the step down to Object.
	return p_engine_object ? static_cast<Object *>(static_cast<Wrapped *>(p_engine_object)) : nullptr;
}
} // namespace internal

// What the engine keeps per object while it emits or runs a method called through it, as the
// engine locks objects: free() called on a locked object is refused, and an object freed
// otherwise while it emits is reported.
class ObjectLock {
public:
	ObjectLock(Object *p_object, bool p_emitting) :
			object(p_object), id(p_object->get_instance_id()), emitting(p_emitting) {
		// Counts, not flags, because locks nest: a method that emits a signal on its own object
		// brings lock_count to 2 and emitting_count to 1, and each destructor takes back just its
		// own share.
		object->lock_count++;
		object->emitting_count += emitting ? 1 : 0;
	}
	~ObjectLock() {
		// A handler may have freed the object on the way (by freeing its parent, say).
		if (ObjectDB::get_instance(id) == object) {
			object->lock_count--;
			object->emitting_count -= emitting ? 1 : 0;
		}
	}
	// A copy would run the destructor a second time and take the counts down twice for one
	// increment.
	ObjectLock(const ObjectLock &) = delete;
	ObjectLock &operator=(const ObjectLock &) = delete;

	static bool is_locked(const Object *p_object) { return p_object->lock_count > 0; }
	static bool is_emitting(const Object *p_object) { return p_object->emitting_count > 0; }

private:
	Object *object;
	// Kept apart from the pointer, since the object may be gone when the destructor runs and its
	// own id could no longer be read.
	uint64_t id;
	bool emitting;
};

namespace {

void destroy(Object *p_object) {
	// Sent before delete, while the derived parts still exist; from inside ~Object they would
	// already be destroyed. The report below does not stop the deletion.
	ObjectAccess::notify(p_object, Object::NOTIFICATION_PREDELETE, true);
	if (ObjectLock::is_emitting(p_object)) {
		ERR_PRINT((std::string("Object <Object#") + std::to_string(p_object->get_instance_id()) +
				   "> was freed or unreferenced while a signal is being emitted from it. Try connecting to the "
				   "signal using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object "
				   "is a Node) to avoid this error and potential crashes.")
						  .c_str());
	}
	delete p_object;
}

// memdelete() from the extension: the engine frees the object even while it is locked, and
// only reports it when it was emitting. free() called through the engine is what it refuses.
void object_destroy(GDExtensionObjectPtr p_object) {
	ERR_FAIL_NULL(p_object);
	destroy(static_cast<Object *>(static_cast<Wrapped *>(p_object)));
}

// The engine's object behind a live id; null once it is freed.
GDExtensionObjectPtr object_get_instance_from_id(GDObjectInstanceID p_instance_id) {
	Object *object = ObjectDB::get_instance(p_instance_id);
	return object ? static_cast<Wrapped *>(object) : nullptr;
}

// An offline object is its own wrapper, so it is every library's binding of itself, always there.
void *object_get_instance_binding(GDExtensionObjectPtr p_object, void *, const GDExtensionInstanceBindingCallbacks *) {
	return p_object;
}

// Nothing to keep: the binding is the object itself, and the offline engine never rebuilds an
// instance (there is no hot reload), so a library never has another one to hand it.
void object_set_instance_binding(GDExtensionObjectPtr, void *, void *, const GDExtensionInstanceBindingCallbacks *) {}

} // namespace

namespace internal {
// These pointers are initialized with constant addresses, so they are set before any constructor
// of a static object runs and can be called from there.
GDExtensionInterfaceObjectDestroy gdextension_interface_object_destroy = &object_destroy;
GDExtensionInterfaceObjectGetInstanceFromId gdextension_interface_object_get_instance_from_id =
		&object_get_instance_from_id;
GDExtensionInterfaceObjectGetInstanceBinding gdextension_interface_object_get_instance_binding =
		&object_get_instance_binding;
GDExtensionInterfaceObjectSetInstanceBinding gdextension_interface_object_set_instance_binding =
		&object_set_instance_binding;
} // namespace internal

Object::Object() {
	_owner = static_cast<Wrapped *>(this);
	// An id is the validator shifted above the slot index: the first object made has validator 1
	// and slot 0, so its id is (1 << 24) | 0 = 16777216. Validators start at 1, which keeps 0 free
	// to mean no object.
	instance_id = offline_detail::add_object(this);
}

Object::~Object() {
	// The base destructor runs last, so the id still resolves to this object during the predelete
	// notification and while derived destructors run.
	offline_detail::remove_object(instance_id);
}

bool Object::is_class(const String &p_class) const {
	const StringName wanted(p_class);
	return offline_detail::find_in_chain(offline_detail::class_of(this),
				   [&](const offline_detail::ClassInfo &p_info) { return p_info.name == wanted; }) != nullptr;
}

// Relies on find_in_chain stopping at the first class for which the lambda returns true, as
// another call would overwrite found. When no class matches, the last call has left it null.
static const offline_detail::PropertyEntry *find_property_in_chain(const Object *p_object, const StringName &p_name) {
	const offline_detail::PropertyEntry *found = nullptr;
	offline_detail::find_in_chain(offline_detail::class_of(p_object), [&](const offline_detail::ClassInfo &p_info) {
		found = p_info.find_property(p_name);
		return found != nullptr;
	});
	return found;
}

void Object::set(const StringName &p_property, const Variant &p_value) {
	offline_detail::set_accepted(this, p_property, p_value);
}

// Tries three sources in order: a named getter, run through callp and so under its lock; then
// engine_get; then the _get fallback. If _get writes nothing, the caller receives an empty
// Variant, the same as for an unknown property.
Variant Object::get(const StringName &p_property) const {
	const offline_detail::PropertyEntry *property = find_property_in_chain(this, p_property);
	if (property && !property->getter.is_empty()) {
		GDExtensionCallError error {};
		return const_cast<Object *>(this)->callp(property->getter, nullptr, 0, error);
	}
	if (property && property->engine_get) {
		return property->engine_get(this);
	}
	Variant value;
	_get(p_property, value);
	return value;
}

bool Object::_set(const StringName &, const Variant &) {
	return false;
}

bool Object::_get(const StringName &, Variant &) const {
	return false;
}

namespace {
// Reaches the protected fallback setter from outside the class hierarchy.
struct FallbackSetter : Object {
	// Naming _set through the derived struct satisfies the protected access check, yet the member
	// pointer has Object's type and so applies to any object, not just to a FallbackSetter.
	static bool apply(Object *p_object, const StringName &p_property, const Variant &p_value) {
		return (p_object->*(&FallbackSetter::_set))(p_property, p_value);
	}
};
} // namespace

namespace offline_detail {
// Mirrors the order of get: named setter, engine_set, then _set. True from the setter branch means
// that a setter was found and called; the call's error is not passed on. A property with neither
// kind of setter still reaches _set.
bool set_accepted(Object *p_object, const StringName &p_property, const Variant &p_value) {
	const offline_detail::PropertyEntry *property = find_property_in_chain(p_object, p_property);
	if (property && !property->setter.is_empty()) {
		const Variant *args[1] = { &p_value };
		GDExtensionCallError error {};
		p_object->callp(property->setter, args, 1, error);
		return true;
	}
	if (property && property->engine_set) {
		return property->engine_set(p_object, p_value);
	}
	return FallbackSetter::apply(p_object, p_property, p_value);
}
} // namespace offline_detail

TypedArray<Dictionary> Object::get_property_list() const {
	return offline_detail::property_list(_get_class_namev(), false);
}

TypedArray<Dictionary> Object::get_method_list() const {
	return offline_detail::method_list(_get_class_namev(), false);
}

TypedArray<Dictionary> Object::get_signal_list() const {
	return offline_detail::signal_list(_get_class_namev(), false);
}

// Also hands back the class that holds the entry, if asked, because callp needs that class's
// to_instance. On a miss r_owner is set to null along with the result.
static const offline_detail::MethodEntry *find_method_in_chain(
		const Object *p_object, const StringName &p_name, const offline_detail::ClassInfo **r_owner = nullptr) {
	const offline_detail::MethodEntry *found = nullptr;
	const offline_detail::ClassInfo *owner = offline_detail::find_in_chain(
			offline_detail::class_of(p_object), [&](const offline_detail::ClassInfo &p_info) {
				found = p_info.find_method(p_name);
				return found != nullptr;
			});
	if (r_owner) {
		*r_owner = owner;
	}
	return found;
}

static const offline_detail::EngineMethod *find_engine_method(const Object *p_object, const StringName &p_name) {
	const offline_detail::EngineMethod *found = nullptr;
	offline_detail::find_in_chain(offline_detail::class_of(p_object), [&](const offline_detail::ClassInfo &p_info) {
		found = p_info.find_engine_method(p_name);
		return found != nullptr;
	});
	return found;
}

bool Object::has_method(const StringName &p_method) const {
	static const StringName free_method("free"); // the engine's own, answered for every object
	return p_method == free_method || find_method_in_chain(this, p_method) != nullptr;
}

bool Object::has_signal(const StringName &p_signal) const {
	return offline_detail::find_in_chain(offline_detail::class_of(this),
				   [&](const offline_detail::ClassInfo &p_info) { return p_info.has_signal(p_signal); }) != nullptr;
}

Variant Object::callp(
		const StringName &p_method, const Variant **p_args, int p_argcount, GDExtensionCallError &r_error) {
	r_error.error = GDEXTENSION_CALL_OK;
	static const StringName free_method("free");
	// Must come before the ObjectLock below: with that lock taken, call_free would find the object
	// locked by this very call and refuse each time.
	if (p_method == free_method) {
		return call_free(r_error);
	}
	const offline_detail::ClassInfo *owner = nullptr;
	const offline_detail::MethodEntry *method = find_method_in_chain(this, p_method, &owner);
	Variant result;
	ObjectLock lock(this, false);
	if (method && method->call_func) {
		// The bound function expects a pointer of the class that registered it, which can differ
		// from the Object pointer; without a converter, this is passed as it is.
		void *instance = owner->to_instance ? owner->to_instance(this) : this;
		method->call_func(method->userdata, instance, reinterpret_cast<const GDExtensionConstVariantPtr *>(p_args),
				p_argcount, &result, &r_error);
		return result;
	}
	const offline_detail::EngineMethod *engine_method = find_engine_method(this, p_method);
	// A false return from the engine method counts as not handled and ends in the same error as an
	// unknown name.
	if (engine_method && engine_method->call(this, p_args, p_argcount, result)) {
		return result;
	}
	r_error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
	ERR_PRINT((std::string("Invalid call. Nonexistent function '") + offline::std_string(p_method) + "' in base '" +
			   offline::std_string(_get_class_namev()) + "'.")
					  .c_str());
	return result;
}

// free(), called through the engine: refused while the object is locked or counted.
Variant Object::call_free(GDExtensionCallError &r_error) {
	if (Object::cast_to<RefCounted>(this)) {
		r_error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
		ERR_FAIL_V_MSG(Variant(), "Can't free a RefCounted object.");
	}
	if (ObjectLock::is_locked(this)) {
		r_error.error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
		ERR_FAIL_V_MSG(Variant(), "Object is locked and can't be freed.");
	}
	// Nothing after this may touch a member, because the object no longer exists.
	destroy(this);
	return Variant();
}

void Object::queue_deferred(const StringName &p_method, std::vector<Variant> p_args) {
	// Queued by id and not by pointer, so the queue holds no address that dangles if the object is
	// freed before the call is due.
	offline_detail::queue_deferred_call(get_instance_id(), p_method, std::move(p_args));
}

// The returned pointer holds until signal_connections grows, since a push_back may move the
// entries. Look it up again after running a handler.
Object::SignalConnections *Object::find_connections(const StringName &p_signal) {
	for (SignalConnections &entry : signal_connections) {
		if (entry.signal == p_signal) {
			return &entry;
		}
	}
	return nullptr;
}

const Object::SignalConnections *Object::find_connections(const StringName &p_signal) const {
	return const_cast<Object *>(this)->find_connections(p_signal);
}

Error Object::connect(const StringName &p_signal, const Callable &p_callable, uint32_t p_flags) {
	if (!has_signal(p_signal)) {
		ERR_PRINT((std::string("In Object of type '") + offline::std_string(_get_class_namev()) +
				   "': Attempt to connect nonexistent signal '" + offline::std_string(p_signal) + "'.")
						  .c_str());
		return ERR_INVALID_PARAMETER;
	}
	if (!p_callable.is_valid()) {
		ERR_PRINT((std::string("Cannot connect to '") + offline::std_string(p_signal) +
				   "': the provided callable is not valid")
						  .c_str());
		return ERR_INVALID_PARAMETER;
	}
	if (is_connected(p_signal, p_callable)) {
		ERR_PRINT(
				(std::string("Signal '") + offline::std_string(p_signal) + "' is already connected to given callable.")
						.c_str());
		return ERR_INVALID_PARAMETER;
	}
	SignalConnections *entry = find_connections(p_signal);
	if (!entry) {
		signal_connections.push_back(SignalConnections { p_signal, std::make_shared<std::vector<Connection>>() });
		entry = &signal_connections.back();
	}
	changeable(*entry).push_back(Connection { p_callable, p_flags });
	return OK;
}

// Call this before each change to a connection list. A use count above 1 means an emission is
// still walking the list, so the entry gets its own copy and the walk keeps the old one; otherwise
// the list is changed in place.
std::vector<Object::Connection> &Object::changeable(SignalConnections &r_entry) {
	if (r_entry.connections.use_count() > 1) {
		r_entry.connections = std::make_shared<std::vector<Connection>>(*r_entry.connections);
	}
	return *r_entry.connections;
}

void Object::disconnect(const StringName &p_signal, const Callable &p_callable) {
	SignalConnections *entry = find_connections(p_signal);
	if (entry) {
		const auto &list = *entry->connections;
		auto it = std::find_if(list.begin(), list.end(), [&](const Connection &c) { return c.callable == p_callable; });
		if (it != list.end()) {
			std::vector<Connection> &changed = changeable(*entry);
			// changeable may have switched the entry to a copy, so the iterator into the old list
			// is turned into an offset, which fits both.
			changed.erase(changed.begin() + (it - list.begin()));
			return;
		}
	}
	ERR_PRINT((
			std::string("Attempt to disconnect a nonexistent connection from '") + offline::std_string(p_signal) + "'.")
					  .c_str());
}

bool Object::is_connected(const StringName &p_signal, const Callable &p_callable) const {
	const SignalConnections *entry = find_connections(p_signal);
	if (!entry) {
		return false;
	}
	for (const Connection &c : *entry->connections) {
		// A connection whose target is gone does not count, so it cannot make connect refuse a new
		// one as a duplicate.
		if (c.callable == p_callable && c.callable.is_valid()) {
			return true;
		}
	}
	return false;
}

TypedArray<Dictionary> Object::get_signal_connection_list(const StringName &p_signal) const {
	TypedArray<Dictionary> result;
	if (const SignalConnections *entry = find_connections(p_signal)) {
		for (const Connection &c : *entry->connections) {
			// Dead connections can linger here, as they are swept out by the next emission of the
			// signal.
			if (!c.callable.is_valid()) {
				continue;
			}
			Dictionary d;
			d["signal"] = p_signal;
			d["callable"] = c.callable;
			d["flags"] = int64_t(c.flags);
			result.push_back(d);
		}
	}
	return result;
}

Error Object::emit_signalp(const StringName &p_signal, const Variant **p_args, int p_argcount) {
	SignalConnections *entry = find_connections(p_signal);
	if (!entry) {
		if (!has_signal(p_signal)) {
			ERR_PRINT(
					(std::string("Can't emit non-existing signal \"") + offline::std_string(p_signal) + "\".").c_str());
			return ERR_UNAVAILABLE;
		}
		// The signal exists but was never connected on this object, which is not an error.
		return OK;
	}
	// Connections whose target is gone are dropped, as the engine drops them when the target is freed.
	const auto is_gone = [](const Connection &c) { return !c.callable.is_valid(); };
	// Checked first so that a list shared with an outer emission is copied only when there is
	// something to drop.
	if (std::any_of(entry->connections->begin(), entry->connections->end(), is_gone)) {
		std::vector<Connection> &list = changeable(*entry);
		list.erase(std::remove_if(list.begin(), list.end(), is_gone), list.end());
	}
	// Holding this second reference makes changeable copy, so handlers can connect and disconnect
	// freely. A connection added during the walk waits for the next emission, and one removed
	// during it is still called if its callable is valid.
	const std::shared_ptr<const std::vector<Connection>> walked = entry->connections;
	uint64_t self = get_instance_id();
	ObjectLock lock(this, true);
	for (const Connection &c : *walked) {
		if (c.flags & CONNECT_ONE_SHOT) {
			// Removed before the call, so an emission started by the handler does not find it
			// again. The entry is looked up afresh because an earlier handler may have moved it.
			if (SignalConnections *current = find_connections(p_signal)) {
				const auto &now = *current->connections;
				auto it = std::find_if(
						now.begin(), now.end(), [&](const Connection &x) { return x.callable == c.callable; });
				if (it != now.end()) {
					std::vector<Connection> &changed = changeable(*current);
					changed.erase(changed.begin() + (it - now.begin()));
				}
			}
		}
		if (!c.callable.is_valid()) {
			continue;
		}
		if (c.flags & CONNECT_DEFERRED) {
			std::vector<Variant> args;
			for (int i = 0; i < p_argcount; i++) {
				// Copied by value, since the caller's argument pointers need not outlive this
				// emission.
				args.push_back(*p_args[i]);
			}
			offline_detail::queue_deferred_callable(c.callable, std::move(args));
			continue;
		}
		Variant result;
		GDExtensionCallError error {};
		c.callable.callp(p_args, p_argcount, result, error);
		if (error.error != GDEXTENSION_CALL_OK) {
			ERR_PRINT((std::string("Error calling from signal '") + offline::std_string(p_signal) + "'.").c_str());
		}
		// Tested through the saved id, as reading a member of a freed emitter would be invalid.
		// The walked list outlives it through its own reference.
		if (!ObjectDB::get_instance(self)) {
			break; // the emitter was freed by a handler
		}
	}
	return OK;
}

// Reference counting, as the engine counts: a new object counts one and the first reference
// taken consumes that initial count.

bool RefCounted::init_ref() {
	// With refcount and refcount_init both at 1, the first call goes to 2, swaps refcount_init to
	// 0 and drops back to 1. The next call finds 0 there and leaves the count at 2. The exchange
	// lets only one thread consume the initial count.
	if (reference()) {
		uint32_t expected = 1;
		if (refcount_init.load() == 1 && refcount_init.compare_exchange_strong(expected, 0)) {
			unreference();
		}
		return true;
	}
	return false;
}

bool RefCounted::reference() {
	uint32_t value = refcount.load();
	// A count of 0 is final: the object is on its way out and must not be revived, which a plain
	// increment would do. A failed exchange reloads value, so the zero test is repeated on the
	// fresh count.
	while (value != 0) {
		if (refcount.compare_exchange_weak(value, value + 1)) {
			return true;
		}
	}
	return false;
}

bool RefCounted::unreference() {
	// fetch_sub returns the count before the subtraction, so 1 means that this call released the
	// last reference and the caller has to delete the object.
	return refcount.fetch_sub(1) == 1;
}

} // namespace godot
