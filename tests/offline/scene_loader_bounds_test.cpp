// What a project's files may ask of the readers: how deep values nest, how large a file is,
// how many nodes a scene makes through its instances, and where its paths lead. Each is
// refused with one error line, before it can exhaust the stack or the memory or reach outside
// the project.
#include "support/fixtures.hpp"

#include <godot_cpp/classes/packed_scene.hpp>

#include <offline/project_settings.hpp>
#include <offline/scene_loader.hpp>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>

using namespace godot;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

const char *const header = "[gd_scene load_steps=2 format=3]\n\n";

std::string repeated(const std::string &p_text, size_t p_times) {
	std::string out;
	out.reserve(p_text.size() * p_times);
	for (size_t i = 0; i < p_times; i++) {
		out += p_text;
	}
	return out;
}

// A project folder of the test's own, inside a scratch folder that also has room for files
// outside the project.
class SceneLoaderBoundsTest : public SceneTest {
protected:
	void SetUp() override {
		SceneTest::SetUp();
		const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
		scratch = scratchFolder("scene_loader_bounds_" + std::string(info->name()));
		project = scratch / "project";
		fs::create_directories(project);
	}
	void TearDown() override {
		SceneTest::TearDown();
		fs::remove_all(scratch);
	}

	void write(const fs::path &p_path, const std::string &p_text) const { std::ofstream(p_path) << p_text; }
	offline::SceneLoadResult load(const std::string &p_name) const {
		return offline::load_scene("res://" + p_name, project.string());
	}
	offline::SceneLoadResult loadText(const std::string &p_text) const {
		return offline::load_scene_text(p_text, "bounds.tscn", project.string());
	}

	fs::path scratch;
	fs::path project;
};

TEST_F(SceneLoaderBoundsTest, ValuesNestedPastTheLimitGiveOneErrorAndNoCrash) {
	struct Case {
		const char *what;
		std::string open;
		std::string close;
	};
	const Case cases[] = {
		{ "arrays", "[", "]" },
		{ "dictionaries", "{1: ", "}" },
		{ "constructor arguments", "Vector2(", ")" },
		{ "typed arrays", "Array[Array]([", "])" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Deep enough to overflow the stack of a reader that recursed without a limit.
		const size_t depth = 60000;
		const std::string text = std::string(header) + "[sub_resource type=\"NavigationPolygon\" id=\"P\"]\n" +
								 "polygons = " + repeated(c.open, depth) + "1" + repeated(c.close, depth) + "\n";
		offline::SceneLoadResult result = loadText(text);
		EXPECT_FALSE(result.ok());
		EXPECT_THAT(result.error, StartsWith("bounds.tscn:4: expected values nested at most 512 deep"));
	}
}

TEST_F(SceneLoaderBoundsTest, ValuesNestedUpToTheLimitAreRead) {
	const size_t depth = 500;
	const std::string text = std::string(header) + "[sub_resource type=\"NavigationPolygon\" id=\"P\"]\n" +
							 "polygons = " + repeated("[", depth) + repeated("]", depth) +
							 "\n\n[node name=\"Root\" type=\"Node2D\"]\n";
	offline::SceneLoadResult result = loadText(text);
	EXPECT_TRUE(result.ok()) << result.error;
}

// A file too large to be a scene is refused without being read whole.
TEST_F(SceneLoaderBoundsTest, FilesLargerThanTheLimitAreRefusedUnread) {
	for (const char *name : { "huge.tscn", "project.godot" }) {
		std::ofstream(project / name).close();
		fs::resize_file(project / name, (size_t(64) << 20) + 1); // sparse: costs no disk
	}
	write(project / "outer.tscn", std::string(header) +
										  "[ext_resource type=\"PackedScene\" path=\"res://huge.tscn\" id=\"1\"]\n\n"
										  "[node name=\"Outer\" instance=ExtResource(\"1\")]\n");
	const std::string tooLarge = "expected a file of at most 64 MiB, found a larger one";

	EXPECT_EQ(load("huge.tscn").error, (project / "huge.tscn").string() + ": " + tooLarge);
	EXPECT_EQ(load("outer.tscn").error, (project / "outer.tscn").string() + ":3: res://huge.tscn: " + tooLarge);

	offline::ProjectSettings settings;
	std::string error;
	EXPECT_FALSE(offline::read_project_settings(project.string(), settings, error));
	EXPECT_EQ(error, (project / "project.godot").string() + ": " + tooLarge);
}

// A named pipe would hold the reader until something writes to it, and a device such as
// /dev/zero never ends: neither is opened, wherever a project names it.
TEST_F(SceneLoaderBoundsTest, AnythingButARegularFileIsRefusedUnopened) {
	ASSERT_EQ(mkfifo((project / "pipe.tscn").c_str(), 0600), 0);
	fs::create_directories(project / "folder.tscn");
	struct Case {
		const char *file;
		const char *found;
	};
	for (const Case &c : { Case { "pipe.tscn", "a named pipe" }, Case { "folder.tscn", "a folder" } }) {
		SCOPED_TRACE(c.file);
		const std::string refused = std::string("expected a regular file, found ") + c.found;
		EXPECT_EQ(load(c.file).error, (project / c.file).string() + ": " + refused);
		write(project / "outer.tscn", std::string(header) + "[ext_resource type=\"PackedScene\" path=\"res://" +
											  c.file +
											  "\" id=\"1\"]\n\n[node name=\"Outer\" instance=ExtResource(\"1\")]\n");
		EXPECT_EQ(load("outer.tscn").error,
				(project / "outer.tscn").string() + ":3: res://" + std::string(c.file) + ": " + refused);
	}
	EXPECT_EQ(offline::load_scene("/dev/zero", "").error, "/dev/zero: expected a regular file, found a device");
	ASSERT_EQ(mkfifo((project / "project.godot").c_str(), 0600), 0);
	offline::ProjectSettings settings;
	std::string error;
	EXPECT_FALSE(offline::read_project_settings(project.string(), settings, error));
	EXPECT_EQ(error, (project / "project.godot").string() + ": expected a regular file, found a named pipe");
}

// Each of 24 small files instances the next twice: 2^24 nodes from a few kilobytes.
TEST_F(SceneLoaderBoundsTest, InstancesThatMultiplyPastTheNodeLimitAreRefusedAtLoad) {
	const int levels = 24;
	write(project / "level0.tscn", std::string(header) + "[node name=\"Leaf\" type=\"Node2D\"]\n");
	for (int level = 1; level < levels; level++) {
		const std::string below = "res://level" + std::to_string(level - 1) + ".tscn";
		write(project / ("level" + std::to_string(level) + ".tscn"),
				std::string(header) + "[ext_resource type=\"PackedScene\" path=\"" + below +
						"\" id=\"1\"]\n\n"
						"[node name=\"Pair\" type=\"Node2D\"]\n\n"
						"[node name=\"A\" parent=\".\" instance=ExtResource(\"1\")]\n\n"
						"[node name=\"B\" parent=\".\" instance=ExtResource(\"1\")]\n");
	}
	offline::SceneLoadResult result = load("level23.tscn");
	EXPECT_FALSE(result.ok());
	// Level 20 makes 2^21 - 1 nodes: its second instance of level 19 passes 2^20.
	EXPECT_EQ(result.error, (project / "level20.tscn").string() +
									":9: expected a scene of at most 1048576 nodes with the scenes it instances, "
									"found more at node 'B'");

	// Below the limit the same files load and instance every node.
	offline::SceneLoadResult smaller = load("level10.tscn");
	ASSERT_TRUE(smaller.ok()) << smaller.error;
	Node *root = smaller.scene->instantiate();
	ASSERT_NE(root, nullptr);
	int64_t nodes = 0;
	std::function<void(Node *)> count = [&](Node *p_node) {
		nodes++;
		for (int i = 0; i < p_node->get_child_count(); i++) {
			count(p_node->get_child(i));
		}
	};
	count(root);
	memdelete(root);
	EXPECT_EQ(nodes, (int64_t(1) << 11) - 1);
}

// A chain of files each instancing the next: every level is read by a reader of its own, so a
// few thousand levels used to exhaust the stack.
TEST_F(SceneLoaderBoundsTest, ScenesInstancedPastTheFileNestingLimitAreRefused) {
	const int levels = 6000;
	write(project / "level0.tscn", std::string(header) + "[node name=\"Leaf\" type=\"Node2D\"]\n");
	for (int level = 1; level < levels; level++) {
		write(project / ("level" + std::to_string(level) + ".tscn"),
				std::string(header) + "[ext_resource type=\"PackedScene\" path=\"res://level" +
						std::to_string(level - 1) +
						".tscn\" id=\"1\"]\n\n[node name=\"L\" instance=ExtResource(\"1\")]\n");
	}
	offline::SceneLoadResult deep = load("level5999.tscn");
	EXPECT_EQ(deep.error,
			(project / "level5744.tscn").string() +
					":3: expected scenes instanced at most 256 files deep, found res://level5743.tscn deeper");

	offline::SceneLoadResult shallow = load("level255.tscn");
	ASSERT_TRUE(shallow.ok()) << shallow.error;
	Node *root = shallow.scene->instantiate();
	ASSERT_NE(root, nullptr);
	memdelete(root);
}

// A chain of p_levels nodes, its root first; p_bottom goes under the deepest node when given.
std::string chainScene(int p_levels, const std::string &p_bottom = "") {
	std::string text = std::string(header) + (p_bottom.empty() ? "" : p_bottom) + "[node name=\"n\" type=\"Node\"]\n";
	std::string parent = ".";
	for (int level = 2; level <= p_levels; level++) {
		text += "[node name=\"n\" type=\"Node\" parent=\"" + parent + "\"]\n";
		parent = level == 2 ? "n" : parent + "/n";
	}
	return text;
}

std::string chainOnTop(int p_levels) {
	std::string text =
			chainScene(p_levels, "[ext_resource type=\"PackedScene\" path=\"res://below.tscn\" id=\"1\"]\n\n");
	std::string parent = ".";
	for (int level = 2; level <= p_levels; level++) {
		parent = level == 2 ? "n" : parent + "/n";
	}
	return text + "[node name=\"Below\" parent=\"" + parent + "\" instance=ExtResource(\"1\")]\n";
}

// A tree holds offline::max_tree_depth levels, the root window one of them: a scene deeper
// than the rest, with the scenes it instances, could be added nowhere. It is refused at load,
// rather than each of its instances being refused, and left, wherever it is added.
TEST_F(SceneLoaderBoundsTest, ScenesDeeperThanATreeHoldsAreRefusedAtLoad) {
	const int most = offline::max_tree_depth - 1;
	const int below = most / 2 + 1;
	write(project / "below.tscn", chainScene(below));
	write(project / "deepest.tscn", chainOnTop(most - below));
	write(project / "deeper.tscn", chainOnTop(most - below + 1));

	offline::SceneLoadResult refused = load("deeper.tscn");
	const int instanceLine = 5 + (most - below + 1); // below the header, the resource and the chain
	EXPECT_EQ(refused.error, (project / "deeper.tscn").string() + ":" + std::to_string(instanceLine) +
									 ": expected a scene at most 4095 levels deep with the scenes it instances, "
									 "found more at node 'Below'");
	offline::SceneLoadResult deepest = load("deepest.tscn");
	ASSERT_TRUE(deepest.ok()) << deepest.error;
	Node *root = deepest.scene->instantiate();
	ASSERT_NE(root, nullptr);
	addToRoot(root);
	Node *bottom = root;
	int levels = 1;
	for (; bottom->get_child_count() > 0; levels++) {
		bottom = bottom->get_child(0);
	}
	EXPECT_EQ(levels, most);
	EXPECT_TRUE(bottom->is_inside_tree());
	memdelete(root);
}

// The scene budget, lowered for a test so that small files can reach it.
class SceneBudget {
	int64_t previous = offline::scene_budget();

public:
	explicit SceneBudget(int64_t p_bytes) { offline::set_scene_budget(p_bytes); }
	~SceneBudget() { offline::set_scene_budget(previous); }
	SceneBudget(const SceneBudget &) = delete;
	SceneBudget &operator=(const SceneBudget &) = delete;
};

std::string labelScene(size_t p_text_bytes) {
	return std::string(header) + "[node name=\"Sign\" type=\"Label\"]\ntext = \"" + std::string(p_text_bytes, 'w') +
		   "\"\n";
}

// Each file within its limits, all together past any: links naming one file many times over,
// each read anew, and a small file instancing a large one many times. The budget bounds the
// whole load, with one error line.
TEST_F(SceneLoaderBoundsTest, WhatALoadReadsAndMakesIsBoundAsAWhole) {
	SceneBudget budget(int64_t(1) << 20);
	write(project / "sign.tscn", labelScene(300 << 10));
	std::string links = header;
	std::string instances = header;
	for (int i = 0; i < 5; i++) {
		const std::string id = std::to_string(i);
		fs::create_hard_link(project / "sign.tscn", project / ("link" + id + ".tscn"));
		links += "[ext_resource type=\"PackedScene\" path=\"res://link" + id + ".tscn\" id=\"" + id + "\"]\n";
	}
	instances += "[ext_resource type=\"PackedScene\" path=\"res://sign.tscn\" id=\"1\"]\n\n"
				 "[node name=\"Board\" type=\"Node\"]\n";
	for (int i = 0; i < 5; i++) {
		instances += "[node name=\"S" + std::to_string(i) + "\" parent=\".\" instance=ExtResource(\"1\")]\n";
	}
	write(project / "links.tscn", links + "\n[node name=\"Board\" type=\"Node\"]\n");
	write(project / "instances.tscn", instances);

	EXPECT_EQ(load("links.tscn").error,
			(project / "links.tscn").string() +
					":6: expected the files of one load and the scenes alive to hold at most 1 MiB, found more at "
					"res://link3.tscn");
	EXPECT_EQ(load("instances.tscn").error,
			(project / "instances.tscn").string() +
					":9: expected a scene whose instance holds at most 1 MiB with the scenes it instances, found more "
					"at node 'S3'");
	offline::SceneLoadResult one = load("sign.tscn");
	ASSERT_TRUE(one.ok()) << one.error;
	Node *sign = one.scene->instantiate();
	ASSERT_NE(sign, nullptr);
	memdelete(sign);
}

// Outside the project lie files a scene has no business reading; before anything is read, the
// path is refused, and the error quotes only the path.
TEST_F(SceneLoaderBoundsTest, PathsLeadingOutsideTheProjectAreRefusedUnread) {
	write(scratch / "secret.tscn", "[topsecret line=1]\n");
	write(project / "inner.tscn", std::string(header) + "[node name=\"Inner\" type=\"Node2D\"]\n");
	fs::create_directories(project / "sub");
	fs::create_symlink(scratch / "secret.tscn", project / "link.tscn");
	fs::create_symlink(scratch, project / "up");
	const std::string outside[] = {
		"res://../secret.tscn",
		"res://sub/../../secret.tscn",
		"res://link.tscn", // a link out of the project
		"res://up/secret.tscn",
		"../secret.tscn", // relative to the naming file
		(scratch / "secret.tscn").string(),
	};
	for (const std::string &path : outside) {
		for (const char *type : { "PackedScene", "Texture2D" }) {
			SCOPED_TRACE(path + " as " + type);
			offline::SceneLoadResult result = loadText(
					std::string(header) + "[ext_resource type=\"" + type + "\" path=\"" + path + "\" id=\"1\"]\n");
			EXPECT_EQ(result.error, "bounds.tscn:3: expected a path inside the project folder, found " + path);
		}
	}
	offline::SceneLoadResult direct = load("../secret.tscn");
	EXPECT_EQ(direct.error, "expected a path inside the project folder, found res://../secret.tscn");
	EXPECT_THAT(direct.error, Not(HasSubstr("topsecret")));

	// The main scene that project.godot names, too: a disk path anywhere, or one relative to
	// the folder the runner stands in, is no path of the project's.
	const std::string projectFile = (project / "project.godot").string();
	struct MainScene {
		std::string path;
		std::string error;
	};
	const MainScene mains[] = {
		{ "/etc/passwd", "expected run/main_scene=\"res://...\", found \"/etc/passwd\"" },
		{ (scratch / "secret.tscn").string(),
				"expected run/main_scene=\"res://...\", found \"" + (scratch / "secret.tscn").string() + "\"" },
		{ "secret.tscn", "expected run/main_scene=\"res://...\", found \"secret.tscn\"" },
		{ "res://../secret.tscn",
				"run/main_scene: expected a path inside the project folder, found res://../secret.tscn" },
		{ "res://link.tscn", "run/main_scene: expected a path inside the project folder, found res://link.tscn" },
	};
	for (const MainScene &main : mains) {
		SCOPED_TRACE(main.path);
		write(project / "project.godot", "[application]\nrun/main_scene=\"" + main.path + "\"\n");
		offline::ProjectSettings settings;
		std::string error;
		EXPECT_FALSE(offline::read_project_settings(project.string(), settings, error));
		EXPECT_EQ(error, projectFile + ": " + main.error);
	}

	// ".." that stays inside the project is an ordinary path.
	offline::SceneLoadResult inside =
			loadText(std::string(header) + "[ext_resource type=\"PackedScene\" path=\"res://sub/../inner.tscn\" "
										   "id=\"1\"]\n\n[node name=\"Outer\" instance=ExtResource(\"1\")]\n");
	EXPECT_TRUE(inside.ok()) << inside.error;
}

TEST_F(SceneLoaderBoundsTest, ControlCharactersInErrorLinesAreEscaped) {
	offline::SceneLoadResult scene = loadText(std::string(header) + "[node name=\"Root\" type=\"\x1b[2J\x07"
																	"Bell\"]\n");
	EXPECT_EQ(scene.error, "bounds.tscn:3: expected a node class the engine knows, found type=\"\\x1b[2J\\x07Bell\"");

	offline::ProjectSettings settings;
	std::string error;
	EXPECT_FALSE(offline::read_project_settings_text(
			"[physics]\ncommon/physics_ticks_per_second=0\n", "pro\rject\tgodot", settings, error));
	EXPECT_FALSE(offline::read_project_settings_text("", "pro\rject\tgodot", settings, error));
	EXPECT_THAT(error, StartsWith("pro\\rject\\tgodot: expected run/main_scene"));
}

// Inputs that once crashed the reader or the 2D world (tests/fuzz/regressions, also the fuzz
// target's seeds): each loads and plays a few frames, or fails with one error line.
TEST_F(SceneLoaderBoundsTest, RegressionInputsLoadAndPlayOrFailWithOneError) {
	expectEngineErrors = true; // a damaged node path may leave a property unset, with an error
	const fs::path sourceDir = QUILLMOOR_SOURCE_DIR;
	const fs::path inputs = sourceDir / "tests" / "fuzz" / "regressions";
	size_t count = 0, played = 0;
	for (const fs::directory_entry &entry : fs::directory_iterator(inputs)) {
		SCOPED_TRACE(entry.path().filename().string());
		count++;
		std::ifstream in(entry.path(), std::ios::binary);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		offline::SceneLoadResult result = offline::load_scene_text(text, "input.tscn", (sourceDir / "demo").string());
		if (!result.ok()) {
			EXPECT_THAT(result.error, StartsWith("input.tscn:"));
			EXPECT_EQ(result.error.find('\n'), std::string::npos);
			continue;
		}
		Node *root = result.scene->instantiate();
		ASSERT_NE(root, nullptr);
		addToRoot(root);
		runFrames(12);
		memdelete(root);
		played++;
	}
	EXPECT_GE(count, 6u);
	EXPECT_GE(played, 2u) << "the NaN spawner and the far tile cells load";
}

} // namespace
} // namespace quillmoor::testing
