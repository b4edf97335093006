/*
 * Fronts the class table kept in offline_detail: extension classes, signals and properties are
 * entered here, and lookups by name read the same table. A class must be registered before its
 * signals and properties, and accessor methods before the property that names them, because each
 * step looks up the earlier one. A refused entry is printed and leaves the table unchanged.
 */
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <offline/text.hpp>

#include <core/class_info.hpp>

#include <string>
#include <utility>

namespace godot {

bool ClassDB::_register_extension_class(const StringName &p_name, const StringName &p_parent, Object *(*p_create)(),
		void *(*p_to_instance)(Object *), uint32_t p_frame_callbacks) {
	offline_detail::ClassInfo info;
	info.name = p_name;
	info.parent_name = p_parent;
	info.create = p_create;
	info.to_instance = p_to_instance;
	info.is_extension = true;
	info.frame_callbacks = p_frame_callbacks;
	// Stamped with the level now running, so that unregister_level() can take this class down with
	// the others of its level.
	info.level = offline_detail::current_level();
	return offline_detail::register_class(std::move(info));
}

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	offline_detail::ClassInfo *info = offline_detail::find_class(p_class);
	ERR_FAIL_NULL(info);
	// Compares with this class's own signals only; a parent may declare the same name.
	if (info->has_signal(p_signal.name)) {
		ERR_PRINT((std::string("Class '") + offline::std_string(p_class) + "' already has signal '" +
				   offline::std_string(p_signal.name) + "'.")
						  .c_str());
		return;
	}
	info->signals.push_back(p_signal);
}

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter,
		const StringName &p_getter, int) {
	offline_detail::ClassInfo *info = offline_detail::find_class(p_class);
	ERR_FAIL_NULL(info);
	// An empty accessor name is allowed and skips the check. A named one must be bound on this
	// very class, as find_method() does not search the parents.
	if (!p_setter.is_empty() && !info->find_method(p_setter)) {
		ERR_PRINT((std::string("Setter method '") + offline::std_string(p_setter) + "' not found for property '" +
				   offline::std_string(p_pinfo.name) + "'.")
						  .c_str());
		return;
	}
	if (!p_getter.is_empty() && !info->find_method(p_getter)) {
		ERR_PRINT((std::string("Getter method '") + offline::std_string(p_getter) + "' not found for property '" +
				   offline::std_string(p_pinfo.name) + "'.")
						  .c_str());
		return;
	}
	info->properties.push_back(offline_detail::PropertyEntry { p_pinfo, p_setter, p_getter });
}

bool ClassDB::class_exists(const StringName &p_class) {
	return offline_detail::find_class(p_class) != nullptr;
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
	offline_detail::ClassInfo *info = offline_detail::find_class(p_class);
	// An unknown class gives an empty name, just like a class registered without a parent.
	return info ? info->parent_name : StringName();
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
	// The walk starts at p_class itself, so a registered class counts as its own parent: "Node"
	// inherits "Node".
	return offline_detail::find_in_chain(p_class,
				   [&](const offline_detail::ClassInfo &p_info) { return p_info.name == p_inherits; }) != nullptr;
}

Variant ClassDB::instantiate(const StringName &p_class) {
	offline_detail::ClassInfo *info = offline_detail::find_class(p_class);
	if (!info || !info->create) {
		ERR_PRINT((std::string("Cannot instantiate class '") + offline::std_string(p_class) + "'.").c_str());
		return Variant();
	}
	Object *object = info->create();
	Variant result(object);
	return result;
}

} // namespace godot
