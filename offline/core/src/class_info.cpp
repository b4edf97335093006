/*
 * Keeps the table of classes by name, with the methods, properties and signals of each, and logs
 * extension classes as they come and go. A parent must be registered before its children, and
 * parent links are rebuilt after each change to the table. Registration order is kept beside the
 * map, so that a level can be taken down in reverse.
 */
#include <core/class_info.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <offline/core.hpp>
#include <offline/text.hpp>

#include <core/object_access.hpp>

#include <algorithm>
#include <unordered_map>

namespace godot::offline_detail {

namespace {

struct Database {
	// An unordered_map does not move its elements when it grows, so ClassInfo::parent and the
	// pointers from find_class() survive later registrations.
	std::unordered_map<StringName, ClassInfo> classes;
	// Must hold the same names as classes: unregister_level() looks each one up with at(), which
	// throws on a missing key.
	std::vector<StringName> order;
	int level = 0;
};

Database &database() {
	static Database *instance = new Database();
	return *instance;
}

// Sets each link again from the parent's name. A parent that is not in the table gives null, so
// erasing a class leaves no child pointing at it.
void relink_parents() {
	Database &db = database();
	for (auto &[name, info] : db.classes) {
		auto parent = db.classes.find(info.parent_name);
		info.parent = parent == db.classes.end() ? nullptr : &parent->second;
	}
}

template <typename Entry, typename Key>
const Entry *find_entry(const std::vector<Entry> &p_entries, const StringName &p_name, Key p_key) {
	for (const Entry &entry : p_entries) {
		if (p_key(entry) == p_name) {
			// Points into the vector, so adding to the same list may invalidate it.
			return &entry;
		}
	}
	return nullptr;
}

} // namespace

const MethodEntry *ClassInfo::find_method(const StringName &p_name) const {
	return find_entry(methods, p_name, [](const MethodEntry &p_entry) { return p_entry.name; });
}

const EngineMethod *ClassInfo::find_engine_method(const StringName &p_name) const {
	return find_entry(engine_methods, p_name, [](const EngineMethod &p_entry) { return p_entry.name; });
}

const PropertyEntry *ClassInfo::find_property(const StringName &p_name) const {
	return find_entry(properties, p_name, [](const PropertyEntry &p_entry) { return p_entry.info.name; });
}

bool ClassInfo::has_signal(const StringName &p_name) const {
	return find_entry(signals, p_name, [](const MethodInfo &p_signal) { return p_signal.name; }) != nullptr;
}

ClassInfo *find_class(const StringName &p_class) {
	Database &db = database();
	auto it = db.classes.find(p_class);
	return it == db.classes.end() ? nullptr : &it->second;
}

const ClassInfo *class_of(const Object *p_object) {
	return find_class(ObjectAccess::class_name(p_object));
}

bool register_class(ClassInfo p_info) {
	Database &db = database();
	if (db.classes.count(p_info.name)) {
		ERR_PRINT((std::string("Class '") + offline::std_string(p_info.name) + "' already registered.").c_str());
		return false;
	}
	// A root class has no parent name or names "Wrapped", which needs no entry of its own.
	if (!p_info.parent_name.is_empty() && p_info.parent_name != "Wrapped" && !db.classes.count(p_info.parent_name)) {
		ERR_PRINT((std::string("Parent class '") + offline::std_string(p_info.parent_name) + "' of '" +
				   offline::std_string(p_info.name) + "' is not registered.")
						  .c_str());
		return false;
	}
	// Both values are copied out first, because p_info is moved from before they are used.
	StringName name = p_info.name;
	bool extension = p_info.is_extension;
	db.classes.emplace(name, std::move(p_info));
	db.order.push_back(name);
	relink_parents();
	if (extension) {
		offline::class_events().push_back("+" + offline::std_string(name));
	}
	return true;
}

void unregister_class(const StringName &p_class) {
	Database &db = database();
	auto it = db.classes.find(p_class);
	if (it == db.classes.end()) {
		return;
	}
	db.classes.erase(it);
	db.order.erase(std::remove(db.order.begin(), db.order.end(), p_class), db.order.end());
	relink_parents();
	offline::class_events().push_back("-" + offline::std_string(p_class));
}

void unregister_level(int p_level) {
	Database &db = database();
	// Names are copied out first, since unregister_class() changes both the map and the order
	// being walked here.
	std::vector<StringName> doomed;
	// Backwards, so that children go before their parents: if A was registered and then B
	// extending A, B is removed first.
	for (auto it = db.order.rbegin(); it != db.order.rend(); ++it) {
		const ClassInfo &info = db.classes.at(*it);
		if (info.is_extension && info.level == p_level) {
			doomed.push_back(*it);
		}
	}
	for (const StringName &name : doomed) {
		unregister_class(name);
	}
}

std::vector<StringName> class_list() {
	return database().order;
}

int &current_level() {
	return database().level;
}

void add_engine_property(const StringName &p_class, const PropertyInfo &p_info,
		bool (*p_set)(Object *, const Variant &), Variant (*p_get)(const Object *)) {
	ClassInfo *info = find_class(p_class);
	ERR_FAIL_NULL(info);
	// An engine property is reached through the two function pointers, so its setter and getter
	// names stay empty.
	info->properties.push_back(PropertyEntry { p_info, StringName(), StringName(), p_set, p_get });
}

void add_engine_method(const StringName &p_class, const StringName &p_name,
		bool (*p_call)(Object *, const Variant **, int, Variant &)) {
	ClassInfo *info = find_class(p_class);
	ERR_FAIL_NULL(info);
	info->engine_methods.push_back(EngineMethod { p_name, p_call });
}

} // namespace godot::offline_detail

namespace offline {

std::vector<std::string> &class_events() {
	static std::vector<std::string> *events = new std::vector<std::string>();
	return *events;
}

} // namespace offline
