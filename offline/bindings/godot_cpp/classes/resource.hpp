// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/resource.hpp>.
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class Resource : public RefCounted {
	GDEXTENSION_CLASS(Resource, RefCounted)

	String path;

public:
	void set_path(const String &p_path) { path = p_path; }
	String get_path() const { return path; }
};

} // namespace godot
