/*
 * Offers the class table's lookups as methods on an object. Fetching the singleton registers the
 * engine classes first, so queries made through it can find them. Plain lookups pass on to ClassDB
 * and listings to the listing functions, while the signal and method checks walk the class chain
 * here.
 */
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>
#include <core/class_listing.hpp>
#include <core/class_registration.hpp>

namespace godot {

ClassDBSingleton *ClassDBSingleton::get_singleton() {
	// Runs on each call, not just the first, so it has to tolerate being repeated.
	offline_detail::register_engine_classes();
	static ClassDBSingleton *instance = memnew(ClassDBSingleton);
	return instance;
}

StringName ClassDBSingleton::get_parent_class(const StringName &p_class) const {
	return ClassDB::get_parent_class(p_class);
}
bool ClassDBSingleton::class_exists(const StringName &p_class) const {
	return ClassDB::class_exists(p_class);
}
bool ClassDBSingleton::is_parent_class(const StringName &p_class, const StringName &p_inherits) const {
	return ClassDB::is_parent_class(p_class, p_inherits);
}
Variant ClassDBSingleton::instantiate(const StringName &p_class) const {
	return ClassDB::instantiate(p_class);
}
bool ClassDBSingleton::class_has_signal(const StringName &p_class, const StringName &p_signal) const {
	// Inherited signals count: the walk stops at the first class that declares the signal, and
	// null means none did.
	return offline_detail::find_in_chain(p_class,
				   [&](const offline_detail::ClassInfo &p_info) { return p_info.has_signal(p_signal); }) != nullptr;
}
TypedArray<Dictionary> ClassDBSingleton::class_get_signal_list(const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::signal_list(p_class, p_no_inheritance);
}
TypedArray<Dictionary> ClassDBSingleton::class_get_property_list(
		const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::property_list(p_class, p_no_inheritance);
}
bool ClassDBSingleton::class_has_method(
		const StringName &p_class, const StringName &p_method, bool p_no_inheritance) const {
	// Kept apart from the walk's own result: with p_no_inheritance the callback returns true just
	// to stop after the first class, even when the method was not found there.
	bool found = false;
	offline_detail::find_in_chain(p_class, [&](const offline_detail::ClassInfo &p_info) {
		found = p_info.find_method(p_method) != nullptr;
		return found || p_no_inheritance;
	});
	return found;
}
TypedArray<Dictionary> ClassDBSingleton::class_get_method_list(const StringName &p_class, bool p_no_inheritance) const {
	return offline_detail::method_list(p_class, p_no_inheritance);
}

} // namespace godot
