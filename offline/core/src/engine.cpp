// The Engine singleton.
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/engine.hpp>

#include <core/class_registration.hpp>

namespace godot {

Engine *Engine::get_singleton() {
	// The lambda runs once, on the first call, and registers the engine classes before it creates
	// the object.
	static Engine *instance = [] {
		offline_detail::register_engine_classes();
		return memnew(Engine);
	}();
	return instance;
}

Object *Engine::get_singleton(const StringName &p_name) const {
	if (p_name == "ClassDB") {
		return ClassDBSingleton::get_singleton();
	}
	// Names other than "ClassDB" give null.
	return nullptr;
}

} // namespace godot
