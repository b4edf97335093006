// The engine's interface as an extension's entry function receives it.
#pragma once

#include <gdextension_interface.h>

namespace godot::offline_detail {

GDExtensionInterfaceGetProcAddress engine_proc_address();

} // namespace godot::offline_detail
