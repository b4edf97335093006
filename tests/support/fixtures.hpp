// What every suite shares: the library loaded as the engine loads it (library.hpp), and a scene
// tree per test.
#pragma once

#include "library.hpp"

#include <gtest/gtest.h>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <offline/harness.hpp>
#include <offline/text.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace godot {
inline void PrintTo(const StringName &p_name, std::ostream *p_out) {
	*p_out << '"' << offline::std_string(p_name) << '"';
}
inline void PrintTo(const String &p_string, std::ostream *p_out) {
	*p_out << '"' << offline::std_string(p_string) << '"';
}
inline void PrintTo(const Variant &p_value, std::ostream *p_out) {
	*p_out << offline::std_string(p_value.stringify());
}
} // namespace godot

namespace quillmoor::testing {

// A new, empty folder under the test temporary folder, named after p_prefix and made unique,
// so that test runs going on at the same time never share one.
std::filesystem::path scratchFolder(const std::string &p_prefix);

// A scene tree for one test; output is captured and the tree freed at the end. A test
// fails if the engine reported an error it did not expect.
class SceneTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Adds p_node under the root, entering the tree.
	template <typename T> T *addToRoot(T *p_node) {
		tree->get_root()->add_child(p_node);
		return p_node;
	}
	void runFrames(int p_frames, double p_seconds = 1.0 / 60.0) { offline::run_frames(tree, p_frames, p_seconds); }

	godot::SceneTree *tree = nullptr;
	offline::Capture output;
	bool expectEngineErrors = false;
};

std::string text(const godot::String &p_string);
std::string text(const godot::Variant &p_value);

} // namespace quillmoor::testing
