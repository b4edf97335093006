/*
 * Gives each test a fresh scene tree with the editor hint off and a fixed random seed, and
 * supplies the scratch folder and text conversion helpers.
 */
#include "fixtures.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace quillmoor::testing {

void SceneTest::SetUp() {
	loadedExtension();
	offline::set_editor_hint(false);
	offline::seed_random(20261222);
	tree = offline::create_tree();
}

void SceneTest::TearDown() {
	// The tree goes first, so errors reported while its nodes are freed still count in the check
	// below.
	godot::memdelete(tree);
	tree = nullptr;
	offline::set_editor_hint(false);
	if (!expectEngineErrors) {
		EXPECT_TRUE(output.engine_errors.empty()) << "engine reported: " << output.engine_errors.front();
	}
}

std::filesystem::path scratchFolder(const std::string &p_prefix) {
	std::string name = p_prefix;
	for (char &c : name) {
		c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
	}
	const std::string pattern = (std::filesystem::path(::testing::TempDir()) / (name + "_XXXXXX")).string();
	// mkdtemp rewrites the trailing X characters in place, so it needs a writable, null-terminated
	// copy.
	std::vector<char> path(pattern.begin(), pattern.end());
	path.push_back('\0');
	if (mkdtemp(path.data()) == nullptr) {
		ADD_FAILURE() << "cannot create a scratch folder like " << pattern;
		return std::filesystem::path(pattern);
	}
	return std::filesystem::path(path.data());
}

std::string text(const godot::String &p_string) {
	return p_string.utf8().get_data();
}

std::string text(const godot::Variant &p_value) {
	return text(p_value.stringify());
}

} // namespace quillmoor::testing
