// Whether an object takes a value read from a file for one of its properties, judged as the
// engine judges a value set on load.
#pragma once

#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <string>

namespace offline::scene {

// The declaration of p_name on p_class or a class it inherits, or null.
const godot::offline_detail::PropertyEntry *find_declared(
		const godot::StringName &p_class, const godot::StringName &p_name);

// Sets p_name to r_value on p_target (converted first where the engine converts), or on a
// probe only checks it. An extension property's setter judges the value itself, as the engine
// leaves it to, so on a probe it is not called. Returns what is wrong, or nothing.
std::string apply_checked(
		godot::Object *p_target, bool p_is_probe, const godot::StringName &p_name, godot::Variant &r_value);

} // namespace offline::scene
