#include "suites.hpp"

namespace quillmoor::native {

std::span<const CaseEntry> spawnerSettingsCases() {
	return {};
}

void registerSpawnerSettingsClasses() {}

} // namespace quillmoor::native
