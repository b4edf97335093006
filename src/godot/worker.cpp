#include "worker.hpp"

#include "../members.hpp"

namespace quillmoor {

void Worker::_bind_methods() { QUILLMOOR_REQUIRE_CLASS(Worker); }

} // namespace quillmoor
