#include "suites.hpp"

namespace quillmoor::native {

std::span<const CaseEntry> spawnerLoopCases() {
	return {};
}

void registerSpawnerLoopClasses() {}

} // namespace quillmoor::native
