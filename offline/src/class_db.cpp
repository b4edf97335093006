/*
 * Keeps one process-wide registry of classes with their methods, properties and signals, and
 * answers reflection queries from it in the engine's dictionary form. Registration checks the name
 * and the parent, then recomputes the parent links, and inherited lookups walk those links from a
 * class towards its root. The later part holds both ends of the extension interface: the engine
 * end hands out raw registration functions by name, and the binding end fetches them in init() and
 * installs the level callbacks. Leaving a level runs the extension's terminator first and then
 * unregisters that level's extension classes, so classes outlive the code that may still use them.
 */
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>

#include "engine_internal.hpp"

#include <algorithm>
#include <unordered_map>

namespace godot {

namespace {

// The map gives lookup by name and the vector keeps registration order, which the map does not.
// Both must hold the same names: deinitialize() reads the map with at() for each name in the
// vector, and that throws on a missing one.
struct Database {
	std::unordered_map<StringName, ClassDB::ClassInfo> classes;
	std::vector<StringName> order;
};

// Created on first use and never deleted, so the registry can be used from static constructors and
// is still there while static destructors run.
Database &database() {
	static Database *instance = new Database();
	return *instance;
}

// Looks up each class's parent again by name after any change to the map. A parent without an
// entry, as for a root class, gives a null link, which is what ends the ancestor walks.
void relink_parents() {
	Database &db = database();
	for (auto &[name, info] : db.classes) {
		auto parent = db.classes.find(info.parent_name);
		// Storing the address of a map element is sound because unordered_map keeps elements in
		// place when it rehashes; only erasing the parent invalidates the link.
		info.parent = parent == db.classes.end() ? nullptr : &parent->second;
	}
}

} // namespace

// Set on entry to each initialize or deinitialize callback, before the extension's own code runs,
// so that code sees the level it is called for.
int ClassDB::current_level = 0;

// Searches this class alone; callers that want inherited methods follow the parent links
// themselves. The result points into the methods vector, so adding a method to the class can
// invalidate it.
const ClassDB::MethodEntry *ClassDB::ClassInfo::find_method(const StringName &p_name) const {
	for (const MethodEntry &m : methods) {
		if (m.name == p_name) {
			return &m;
		}
	}
	return nullptr;
}

// Like find_method, this leaves out ancestors, and its pointer lasts only until the properties
// vector changes.
const ClassDB::PropertyEntry *ClassDB::ClassInfo::find_property(const StringName &p_name) const {
	for (const PropertyEntry &p : properties) {
		if (p.info.name == p_name) {
			return &p;
		}
	}
	return nullptr;
}

// Covers only signals declared on this very class; ClassDBSingleton::class_has_signal adds the
// ancestors.
bool ClassDB::ClassInfo::has_signal(const StringName &p_name) const {
	return std::any_of(signals.begin(), signals.end(), [&](const MethodInfo &s) { return s.name == p_name; });
}

// Both checks come before any change, so a false result leaves the registry as it was. A base
// class has to be registered before the classes derived from it.
bool ClassDB::_register_class(ClassInfo p_info) {
	Database &db = database();
	if (db.classes.count(p_info.name)) {
		ERR_PRINT((std::string("Class '") + p_info.name.std_string() + "' already registered.").c_str());
		return false;
	}
	// An empty parent name or "Wrapped" marks the top of a hierarchy and needs no entry. Any other
	// unknown parent is refused, since the class would otherwise be cut off from its ancestors
	// without notice.
	if (!p_info.parent_name.is_empty() && p_info.parent_name != "Wrapped" && !db.classes.count(p_info.parent_name)) {
		ERR_PRINT((std::string("Parent class '") + p_info.parent_name.std_string() + "' of '" +
				p_info.name.std_string() + "' is not registered.")
						.c_str());
		return false;
	}
	// The name and the extension flag are copied out here because p_info is moved into the map
	// below and must not be read after that.
	StringName name = p_info.name;
	bool extension = p_info.is_extension;
	db.classes.emplace(name, std::move(p_info));
	db.order.push_back(name);
	relink_parents();
	// Only extension classes are logged, as "+Name", so the engine's own registrations do not fill
	// the event list.
	if (extension) {
		offline_detail::class_events_push("+" + name.std_string());
	}
	return true;
}

// An unknown name is ignored without an error or an event.
void ClassDB::unregister_class(const StringName &p_class) {
	Database &db = database();
	auto it = db.classes.find(p_class);
	if (it == db.classes.end()) {
		return;
	}
	db.classes.erase(it);
	db.order.erase(std::remove(db.order.begin(), db.order.end(), p_class), db.order.end());
	// Until this runs, a class derived from the erased one still points at freed memory;
	// afterwards its link is null, though it keeps the parent's name.
	relink_parents();
	offline_detail::class_events_push("-" + p_class.std_string());
}

void ClassDB::deinitialize(int p_level) {
	Database &db = database();
	// The names are copied out first because unregister_class() erases from db.order, which would
	// invalidate the iterators of the loop below.
	std::vector<StringName> doomed;
	// Going backwards removes derived classes before their bases, since a base is always
	// registered earlier. If A and then B, derived from A, were registered, the events read "-B",
	// "-A".
	for (auto it = db.order.rbegin(); it != db.order.rend(); ++it) {
		const ClassInfo &info = db.classes.at(*it);
		// Engine classes stay registered even when their level equals p_level.
		if (info.is_extension && info.level == p_level) {
			doomed.push_back(*it);
		}
	}
	for (const StringName &name : doomed) {
		unregister_class(name);
	}
}

// Returns null for an unknown class. The pointer allows changes, which is how the add functions
// fill a class in, and it stays valid until that class is unregistered.
ClassDB::ClassInfo *ClassDB::find_class(const StringName &p_class) {
	Database &db = database();
	auto it = db.classes.find(p_class);
	return it == db.classes.end() ? nullptr : &it->second;
}

// Returns a copy in registration order, so a caller may unregister classes while going through it.
std::vector<StringName> ClassDB::get_class_list() { return database().order; }

// The class must already be registered. A repeated signal name is refused within the class, but
// one that an ancestor also has is accepted, because has_signal() does not look there.
void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	ClassInfo *info = find_class(p_class);
	ERR_FAIL_NULL(info);
	if (info->has_signal(p_signal.name)) {
		ERR_PRINT((std::string("Class '") + p_class.std_string() + "' already has signal '" +
				p_signal.name.std_string() + "'.")
						.c_str());
		return;
	}
	info->signals.push_back(p_signal);
}

// Accessors must be bound before the property that names them, and on this same class, since
// find_method() does not search ancestors. An empty accessor name skips its check, which allows a
// property with no setter, for example. The trailing int is ignored.
void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter,
		const StringName &p_getter, int) {
	ClassInfo *info = find_class(p_class);
	ERR_FAIL_NULL(info);
	if (!p_setter.is_empty() && !info->find_method(p_setter)) {
		ERR_PRINT((std::string("Setter method '") + p_setter.std_string() + "' not found for property '" +
				p_pinfo.name.std_string() + "'.")
						.c_str());
		return;
	}
	if (!p_getter.is_empty() && !info->find_method(p_getter)) {
		ERR_PRINT((std::string("Getter method '") + p_getter.std_string() + "' not found for property '" +
				p_pinfo.name.std_string() + "'.")
						.c_str());
		return;
	}
	info->properties.push_back(PropertyEntry{ p_pinfo, p_setter, p_getter });
}

// Stores empty accessor names, so an engine property can be listed without any bound method behind
// it.
void ClassDB::add_engine_property(const StringName &p_class, const PropertyInfo &p_pinfo) {
	ClassInfo *info = find_class(p_class);
	ERR_FAIL_NULL(info);
	info->properties.push_back(PropertyEntry{ p_pinfo, StringName(), StringName() });
}

bool ClassDB::class_exists(const StringName &p_class) { return find_class(p_class) != nullptr; }

// Gives the parent name as it was registered, even if that parent has no entry, and an empty name
// for an unknown class.
StringName ClassDB::get_parent_class(const StringName &p_class) {
	ClassInfo *info = find_class(p_class);
	return info ? info->parent_name : StringName();
}

// The walk starts at the class itself, so a registered class counts as its own parent: "Node"
// against "Node" is true. An unknown p_class is false.
bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	for (const ClassInfo *info = find_class(p_class); info; info = info->parent) {
		if (info->name == p_inherits) {
			return true;
		}
	}
	return false;
}

// A class registered without a create function is handled like an unknown one: an error is printed
// and a nil Variant returned.
Variant ClassDB::instantiate(const StringName &p_class) {
	ClassInfo *info = find_class(p_class);
	if (!info || !info->create) {
		ERR_PRINT((std::string("Cannot instantiate class '") + p_class.std_string() + "'.").c_str());
		return Variant();
	}
	Object *object = info->create();
	Variant result(object);
	return result;
}

// Reflection in the engine's dictionary form.

namespace offline_detail {

// Enum and flag values are widened to int64_t because that is the integer a Variant holds. The
// method and signal lists use this same form for arguments and return values.
Dictionary property_to_dictionary(const PropertyInfo &p_info) {
	Dictionary d;
	d["name"] = p_info.name;
	d["class_name"] = p_info.class_name;
	d["type"] = int64_t(p_info.type);
	d["hint"] = int64_t(p_info.hint);
	d["hint_string"] = p_info.hint_string;
	d["usage"] = int64_t(p_info.usage);
	return d;
}

// Visits the class first and then each ancestor up to the root, or just the class when
// p_no_inheritance is set. An unknown class leads to no visit, so the lists built on this come
// back empty.
template <typename Visit>
static void for_each_class(const StringName &p_class, bool p_no_inheritance, Visit p_visit) {
	std::vector<const ClassDB::ClassInfo *> chain;
	for (const ClassDB::ClassInfo *info = ClassDB::find_class(p_class); info; info = info->parent) {
		chain.push_back(info);
		if (p_no_inheritance) {
			break;
		}
	}
	for (const ClassDB::ClassInfo *info : chain) {
		p_visit(*info);
	}
}

// Entries follow the visiting order, so a class's own properties come before inherited ones, each
// group in the order it was added.
TypedArray<Dictionary> property_list(const StringName &p_class, bool p_no_inheritance) {
	TypedArray<Dictionary> result;
	for_each_class(p_class, p_no_inheritance, [&](const ClassDB::ClassInfo &info) {
		for (const ClassDB::PropertyEntry &p : info.properties) {
			result.push_back(property_to_dictionary(p.info));
		}
	});
	return result;
}

static Dictionary method_to_dictionary(const ClassDB::MethodEntry &p_method) {
	Dictionary d;
	d["name"] = p_method.name;
	Array args;
	for (const PropertyInfo &arg : p_method.arguments) {
		args.push_back(property_to_dictionary(arg));
	}
	d["args"] = args;
	// Default arguments and the id are not tracked here; the keys are filled with an empty array
	// and 0 so that the dictionary keeps its full set of keys.
	d["default_args"] = Array();
	d["flags"] = int64_t(p_method.flags);
	d["id"] = int64_t(0);
	// A method without a return value reports a default PropertyInfo, so the "return" key is
	// present either way.
	d["return"] = property_to_dictionary(p_method.has_return ? p_method.return_info : PropertyInfo());
	return d;
}

TypedArray<Dictionary> method_list(const StringName &p_class, bool p_no_inheritance) {
	TypedArray<Dictionary> result;
	for_each_class(p_class, p_no_inheritance, [&](const ClassDB::ClassInfo &info) {
		for (const ClassDB::MethodEntry &m : info.methods) {
			result.push_back(method_to_dictionary(m));
		}
	});
	return result;
}

// Signals use the same keys as methods, with a default PropertyInfo for "return" because a signal
// returns nothing.
TypedArray<Dictionary> signal_list(const StringName &p_class, bool p_no_inheritance) {
	TypedArray<Dictionary> result;
	for_each_class(p_class, p_no_inheritance, [&](const ClassDB::ClassInfo &info) {
		for (const MethodInfo &s : info.signals) {
			Dictionary d;
			d["name"] = s.name;
			Array args;
			for (const PropertyInfo &arg : s.arguments) {
				args.push_back(property_to_dictionary(arg));
			}
			d["args"] = args;
			d["default_args"] = Array();
			d["flags"] = int64_t(s.flags);
			d["id"] = int64_t(0);
			d["return"] = property_to_dictionary(PropertyInfo());
			result.push_back(d);
		}
	});
	return result;
}

} // namespace offline_detail

ClassDBSingleton *ClassDBSingleton::get_singleton() {
	// Runs before the memnew below so that the class table is filled before the first instance
	// exists. Later calls cost little, as the registration body runs once.
	offline_detail::register_engine_classes();
	static ClassDBSingleton *instance = memnew(ClassDBSingleton);
	return instance;
}

StringName ClassDBSingleton::get_parent_class(const StringName &p_class) const { return ClassDB::get_parent_class(p_class); }
bool ClassDBSingleton::class_exists(const StringName &p_class) const { return ClassDB::class_exists(p_class); }
bool ClassDBSingleton::is_parent_class(const StringName &p_class, const StringName &p_inherits) const {
	return ClassDB::is_parent_class(p_class, p_inherits);
}
Variant ClassDBSingleton::instantiate(const StringName &p_class) const { return ClassDB::instantiate(p_class); }
bool ClassDBSingleton::class_has_signal(const StringName &p_class, const StringName &p_signal) const {
	// Follows the parent links, so a signal declared on Node is also found for a class derived
	// from it.
	for (const ClassDB::ClassInfo *info = ClassDB::find_class(p_class); info; info = info->parent) {
		if (info->has_signal(p_signal)) {
			return true;
		}
	}
	return false;
}
TypedArray<Dictionary> ClassDBSingleton::class_get_signal_list(const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::signal_list(p_class, p_no_inheritance);
}
TypedArray<Dictionary> ClassDBSingleton::class_get_property_list(const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::property_list(p_class, p_no_inheritance);
}
bool ClassDBSingleton::class_has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) const {
	for (const ClassDB::ClassInfo *info = ClassDB::find_class(p_class); info; info = info->parent) {
		if (info->find_method(p_method)) {
			return true;
		}
		// Tested after the class's own methods have been searched, so the flag limits the search
		// to that one class.
		if (p_no_inheritance) {
			break;
		}
	}
	return false;
}
TypedArray<Dictionary> ClassDBSingleton::class_get_method_list(const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::method_list(p_class, p_no_inheritance);
}

// The raw registration interface, as the engine exposes it to extensions.

static PropertyInfo from_native(const GDExtensionPropertyInfo &p_info) {
	// Copies everything out of the native struct, which therefore need not outlive the call. Null
	// name, class name or hint pointers become empty values.
	PropertyInfo info;
	info.type = Variant::Type(p_info.type);
	info.name = p_info.name ? *static_cast<const StringName *>(p_info.name) : StringName();
	info.class_name = p_info.class_name ? *static_cast<const StringName *>(p_info.class_name) : StringName();
	info.hint = p_info.hint;
	info.hint_string = p_info.hint_string ? *static_cast<const String *>(p_info.hint_string) : String();
	info.usage = p_info.usage;
	return info;
}

static void register_extension_class_method(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name,
		const GDExtensionClassMethodInfo *p_method_info) {
	// The class must be registered before its methods; for an unknown one an error is printed and
	// nothing is stored.
	ClassDB::ClassInfo *info = ClassDB::find_class(*static_cast<const StringName *>(p_class_name));
	ERR_FAIL_NULL(info);
	ClassDB::MethodEntry entry;
	entry.name = *static_cast<const StringName *>(p_method_info->name);
	// Refuses a second method of the same name on this class; a name that exists only in an
	// ancestor is accepted and hides it in later lookups.
	if (info->find_method(entry.name)) {
		ERR_PRINT((std::string("Method '") + entry.name.std_string() + "' already registered.").c_str());
		return;
	}
	entry.flags = p_method_info->method_flags;
	entry.has_return = p_method_info->has_return_value;
	// Without a return value, or without a description of it, return_info keeps its default.
	if (entry.has_return && p_method_info->return_value_info) {
		entry.return_info = from_native(*p_method_info->return_value_info);
	}
	for (uint32_t i = 0; i < p_method_info->argument_count; i++) {
		entry.arguments.push_back(from_native(p_method_info->arguments_info[i]));
	}
	// Stored as given and passed back on each ptrcall, so whatever it points to must live as long
	// as the method can be called.
	entry.userdata = p_method_info->method_userdata;
	entry.call_func = p_method_info->call_func;
	entry.ptrcall_func = p_method_info->ptrcall_func;
	info->methods.push_back(entry);
}

static void register_extension_class_property(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name,
		const GDExtensionPropertyInfo *p_info, GDExtensionConstStringNamePtr p_setter, GDExtensionConstStringNamePtr p_getter) {
	// Both accessor pointers are dereferenced, so a missing accessor has to arrive as a pointer to
	// an empty name and not as null.
	ClassDB::add_property(*static_cast<const StringName *>(p_class_name), from_native(*p_info),
			*static_cast<const StringName *>(p_setter), *static_cast<const StringName *>(p_getter));
}

// Matches the name exactly and returns null for any other name, including a null p_name. The
// function type is erased here, so the caller must cast back to the matching signature before
// calling.
static GDExtensionInterfaceFunctionPtr engine_get_proc_address(const char *p_name) {
	std::string name = p_name ? p_name : "";
	if (name == "classdb_register_extension_class_method") {
		return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&register_extension_class_method);
	}
	if (name == "classdb_register_extension_class_property") {
		return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&register_extension_class_property);
	}
	return nullptr;
}

// The binding's side: the interface pointers it keeps and the initialization it installs.

namespace internal {
// These stay null until InitObject::init() fills them in.
GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
GDExtensionClassLibraryPtr library = nullptr;
void *token = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassMethod gdextension_interface_classdb_register_extension_class_method = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassProperty gdextension_interface_classdb_register_extension_class_property = nullptr;
} // namespace internal

namespace {
// There is one of each per process, so registering another callback replaces the earlier one.
GDExtensionBinding::Callback init_callback = nullptr;
GDExtensionBinding::Callback terminate_callback = nullptr;
ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;

void initialize_level(void *, GDExtensionInitializationLevel p_level) {
	ClassDB::current_level = int(p_level);
	if (init_callback) {
		init_callback(ModuleInitializationLevel(p_level));
	}
}

void deinitialize_level(void *, GDExtensionInitializationLevel p_level) {
	ClassDB::current_level = int(p_level);
	if (terminate_callback) {
		// The terminator runs while the level's classes are still registered; the call below then
		// removes them.
		terminate_callback(ModuleInitializationLevel(p_level));
	}
	ClassDB::deinitialize(int(p_level));
}
} // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
		get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization) {}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const { init_callback = p_init; }
void GDExtensionBinding::InitObject::register_terminator(Callback p_init) const { terminate_callback = p_init; }
void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	minimum_level = p_level;
}

// The callbacks and the minimum level should be set before this call, because the level is copied
// into the native struct here. The return value 1 tells the loader that the extension accepted.
GDExtensionBool GDExtensionBinding::InitObject::init() const {
	internal::gdextension_interface_get_proc_address = get_proc_address;
	internal::library = library;
	internal::gdextension_interface_classdb_register_extension_class_method =
			reinterpret_cast<GDExtensionInterfaceClassdbRegisterExtensionClassMethod>(
					get_proc_address("classdb_register_extension_class_method"));
	internal::gdextension_interface_classdb_register_extension_class_property =
			reinterpret_cast<GDExtensionInterfaceClassdbRegisterExtensionClassProperty>(
					get_proc_address("classdb_register_extension_class_property"));
	initialization->minimum_initialization_level = GDExtensionInitializationLevel(minimum_level);
	initialization->userdata = nullptr;
	initialization->initialize = &initialize_level;
	initialization->deinitialize = &deinitialize_level;
	return 1;
}

namespace offline_detail {
GDExtensionInterfaceGetProcAddress engine_proc_address() { return &engine_get_proc_address; }
} // namespace offline_detail

} // namespace godot
