#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <offline/text.hpp>

#include <core/class_info.hpp>
#include <core/class_listing.hpp>
#include <core/class_registration.hpp>

#include <algorithm>
#include <unordered_map>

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
	info.level = offline_detail::current_level();
	return offline_detail::register_class(std::move(info));
}

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
	offline_detail::ClassInfo *info = offline_detail::find_class(p_class);
	ERR_FAIL_NULL(info);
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
	return info ? info->parent_name : StringName();
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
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

// Reflection in the engine's dictionary form.

namespace offline_detail {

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

template <typename Visit> static void for_each_class(const StringName &p_class, bool p_no_inheritance, Visit p_visit) {
	find_in_chain(p_class, [&](const ClassInfo &p_info) {
		p_visit(p_info);
		return p_no_inheritance;
	});
}

// Methods and signals take one form: a signal is listed as a method that returns nothing.
static Dictionary method_dictionary(const StringName &p_name, const std::vector<PropertyInfo> &p_arguments,
		uint32_t p_flags, const PropertyInfo &p_return) {
	Dictionary d;
	d["name"] = p_name;
	Array args;
	for (const PropertyInfo &arg : p_arguments) {
		args.push_back(property_to_dictionary(arg));
	}
	d["args"] = args;
	d["default_args"] = Array();
	d["flags"] = int64_t(p_flags);
	d["id"] = int64_t(0);
	d["return"] = property_to_dictionary(p_return);
	return d;
}

static Dictionary to_dictionary(const PropertyEntry &p_property) {
	return property_to_dictionary(p_property.info);
}
static Dictionary to_dictionary(const MethodEntry &p_method) {
	return method_dictionary(p_method.name, p_method.arguments, p_method.flags,
			p_method.has_return ? p_method.return_info : PropertyInfo());
}
static Dictionary to_dictionary(const MethodInfo &p_signal) {
	return method_dictionary(p_signal.name, p_signal.arguments, p_signal.flags, PropertyInfo());
}

// What the classes from p_class up declare in one of their lists, nearest class first.
template <auto Entries> static TypedArray<Dictionary> listing(const StringName &p_class, bool p_no_inheritance) {
	TypedArray<Dictionary> result;
	for_each_class(p_class, p_no_inheritance, [&](const ClassInfo &p_info) {
		for (const auto &entry : p_info.*Entries) {
			result.push_back(to_dictionary(entry));
		}
	});
	return result;
}

TypedArray<Dictionary> property_list(const StringName &p_class, bool p_no_inheritance) {
	return listing<&ClassInfo::properties>(p_class, p_no_inheritance);
}
TypedArray<Dictionary> method_list(const StringName &p_class, bool p_no_inheritance) {
	return listing<&ClassInfo::methods>(p_class, p_no_inheritance);
}
TypedArray<Dictionary> signal_list(const StringName &p_class, bool p_no_inheritance) {
	return listing<&ClassInfo::signals>(p_class, p_no_inheritance);
}

} // namespace offline_detail

ClassDBSingleton *ClassDBSingleton::get_singleton() {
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
