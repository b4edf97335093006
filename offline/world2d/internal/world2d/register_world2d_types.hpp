// The 2D world's entry: its classes join the engine's, and every scene tree made afterwards
// gets a World2D. Once is enough; later calls do nothing.
#pragma once

namespace godot::offline_detail {

void register_world2d_types();

} // namespace godot::offline_detail
