/*
 * Defines Spawner's binding hook, whose whole body is one class macro.
 */
#include "spawner.hpp"

#include "../members.hpp"

namespace quillmoor {

void Spawner::_bind_methods() { QUILLMOOR_REQUIRE_CLASS(Spawner); }

} // namespace quillmoor
