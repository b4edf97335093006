// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/class_db_singleton.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

// Answers questions about registered classes by name and creates instances from a name, all
// through one shared object from get_singleton. The queries are const and take names, so callers
// need no C++ type.
class ClassDBSingleton : public Object {
	GDEXTENSION_CLASS(ClassDBSingleton, Object)

public:
	static ClassDBSingleton *get_singleton();

	StringName get_parent_class(const StringName &p_class) const;
	bool class_exists(const StringName &p_class) const;
	bool is_parent_class(const StringName &p_class, const StringName &p_inherits) const;
	Variant instantiate(const StringName &p_class) const;
	bool class_has_signal(const StringName &p_class, const StringName &p_signal) const;
	// Leaving p_no_inheritance false asks for inherited entries too; true limits the list to the
	// class itself.
	TypedArray<Dictionary> class_get_signal_list(const StringName &p_class, bool p_no_inheritance = false) const;
	TypedArray<Dictionary> class_get_property_list(const StringName &p_class, bool p_no_inheritance = false) const;
	bool class_has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance = false) const;
	TypedArray<Dictionary> class_get_method_list(const StringName &p_class, bool p_no_inheritance = false) const;
};

} // namespace godot
