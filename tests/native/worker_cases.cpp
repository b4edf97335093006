#include "suites.hpp"

namespace quillmoor::native {

std::span<const CaseEntry> workerCases() {
	return {};
}

} // namespace quillmoor::native
