// The suites of the product's cases: each a table of cases, and the classes of its own that
// the test build registers with the engine for it.
#pragma once

#include "case.hpp"

#include <span>

namespace quillmoor::native {

struct Suite {
	const char *name;  // as the lane's native group names it
	const char *title; // at the head of each case's name
	std::span<const CaseEntry> (*cases)();
	void (*registerClasses)();
};

std::span<const Suite> suites();

std::span<const CaseEntry> entryCases();
std::span<const CaseEntry> memberCases();
void registerMemberClasses();
// Binds the members of a class that was never registered: the engine must refuse, and the
// process stops (the members run checks it in a child engine).
void bindUnregisteredClass();
std::span<const CaseEntry> playgroundCases();
std::span<const CaseEntry> spawnerSettingsCases();
void registerSpawnerSettingsClasses();
std::span<const CaseEntry> spawnerLoopCases();
void registerSpawnerLoopClasses();
std::span<const CaseEntry> workerCases();
void registerFarmClasses();

} // namespace quillmoor::native
