// The text scene reader: what a broken file reports, what a good one builds, and the shipped
// demo scenes.
#include "support/fixtures.hpp"

#include <nodes/spawner.hpp>
#include <nodes/worker.hpp>

#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>

#include <offline/project_settings.hpp>
#include <offline/scene_loader.hpp>
#include <offline/text.hpp>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

using namespace godot;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

// The shipped scenes are read from the source tree. The tests below read this folder and write
// nothing to it, so one test cannot change what the next one loads.
const fs::path demoDir = fs::path(QUILLMOOR_SOURCE_DIR) / "demo";

// Copies the stream buffer whole, so line ends and blank lines arrive as they are on disk. A file
// that cannot be opened gives an empty string, with no error raised here.
std::string readFile(const fs::path &p_path) {
	std::ifstream in(p_path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A project directory of its own for each test, holding the files a scene refers to.
class SceneLoaderTest : public SceneTest {
protected:
	// The base set-up runs first, then the folder is made, and only then can write() put a file in
	// it. The folder name holds both suite and test name, so two tests do not meet in one folder.
	void SetUp() override {
		SceneTest::SetUp();
		const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
		project = scratchFolder(std::string("scene_loader_") + info->test_suite_name() + "_" + info->name());
		write("art.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
	}
	// The folder is removed last, after the base class has finished its own clean-up, together
	// with whatever the test wrote into it.
	void TearDown() override {
		SceneTest::TearDown();
		fs::remove_all(project);
	}

	void write(const std::string &p_name, const std::string &p_text) const {
		std::ofstream(project / p_name) << p_text;
	}
	// Goes through the file on disk, so error lines begin with the full disk path of the file at
	// fault. load_scene_text() instead begins them with whatever name the caller passes.
	offline::SceneLoadResult load(const std::string &p_name) const {
		return offline::load_scene("res://" + p_name, project.string());
	}

	fs::path project;
};

// Instances a loaded scene, kept until the test ends.
class Instance {
	// Owned by this object and null when instantiate() fails. Tests that are not sure of the scene
	// check get() before they use the other accessors.
	Node *root;

public:
	explicit Instance(const Ref<PackedScene> &p_scene) : root(p_scene->instantiate()) {}
	// memdelete on a node frees its children too, so each pointer got from at() is dead once the
	// Instance goes out of scope. References to resources held elsewhere stay valid.
	~Instance() {
		if (root) {
			memdelete(root);
		}
	}
	// A copy would hold the same root, and the second destructor would free it again.
	Instance(const Instance &) = delete;
	Instance &operator=(const Instance &) = delete;
	Node *operator->() const { return root; }
	Node *get() const { return root; }
	// Gives null both when the path leads nowhere and when the node there is not a T, and
	// get_node_or_null() logs nothing for a missing node. The root itself is used unchecked, so it
	// must not be null.
	template <typename T = Node> T *at(const char *p_path) const {
		return Object::cast_to<T>(root->get_node_or_null(NodePath(p_path)));
	}
};

const char *const header = "[gd_scene load_steps=2 format=3]\n\n";

// One row of the table of refused scenes: the text to read, and where and how the single error
// must describe it.
struct BrokenScene {
	const char *what;
	std::string text;
	// Counted from 1 over the whole text, header included.
	int line;
	// A part of the message that has to appear somewhere after the file and line, so a row need
	// not spell out the full sentence.
	const char *gist;
};

// Adding a line to the header would shift each expected line number in the tests that use this, so
// the two have to change together.
std::string withHeader(const std::string &p_body) {
	return header + p_body;
}

TEST_F(SceneLoaderTest, BrokenFilesGiveOneErrorNamingFileAndLineAndNoScene) {
	const BrokenScene cases[] = {
		{ "truncated section header", withHeader("[node name=\"Root\" type=\"Node2D\"\nposition = Vector2(1, 2)\n"), 3,
				"expected ']' to close the [node] header, found end of line" },
		{ "header cut at end of file", withHeader("[node name=\"Root\" type=\"Node2D\""), 3,
				"expected ']' to close the [node] header, found end of file" },
		{ "unterminated string in a header", withHeader("[node name=\"Root]\n"), 3,
				"expected '\"' to close the string, found end of line" },
		{ "no [gd_scene] first", "[node name=\"Root\" type=\"Node2D\"]\n", 1,
				"expected [gd_scene ...] as the first section" },
		{ "unsupported format", "[gd_scene load_steps=1 format=2]\n[node name=\"Root\" type=\"Node2D\"]\n", 1,
				"expected format=3 or format=4" },
		{ "unknown section", withHeader("[node name=\"Root\" type=\"Node2D\"]\n\n[editable path=\"A\"]\n"), 5,
				"found [editable]" },
		{ "missing attribute", withHeader("[node type=\"Node2D\"]\n"), 3,
				"expected a name=\"...\" attribute in [node]" },
		{ "unknown class", withHeader("[node name=\"Root\" type=\"Node2DD\"]\n"), 3,
				"expected a node class the engine knows, found type=\"Node2DD\"" },
		{ "resource class as a node", withHeader("[node name=\"Root\" type=\"CircleShape2D\"]\n"), 3,
				"expected a node class" },
		{ "node class as a sub-resource", withHeader("[sub_resource type=\"Node2D\" id=\"N\"]\n"), 3,
				"expected a resource class" },
		{ "unknown ext_resource id",
				withHeader("[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"S\" type=\"Sprite2D\" parent=\".\"]\n"
						   "texture = ExtResource(\"9_none\")\n"),
				6, "found ExtResource(\"9_none\")" },
		{ "unknown sub_resource id",
				withHeader("[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"C\" type=\"CollisionShape2D\" "
						   "parent=\".\"]\nshape = SubResource(\"Circle_x\")\n"),
				6, "expected the id of an [sub_resource] above, found SubResource(\"Circle_x\")" },
		{ "bad base64",
				withHeader(
						"[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"L\" type=\"TileMapLayer\" parent=\".\"]\n"
						"tile_map_data = PackedByteArray(\"AAA!\")\n"),
				6, "expected base64 data in PackedByteArray" },
		{ "malformed tile data",
				withHeader(
						"[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"L\" type=\"TileMapLayer\" parent=\".\"]\n"
						"tile_map_data = PackedByteArray(\"AAAA\")\n"),
				6, "'tile_map_data' of TileMapLayer, found a value it refuses" },
		{ "wrong type for an engine property", withHeader("[node name=\"Root\" type=\"Node2D\"]\nposition = 5\n"), 4,
				"expected a Vector2 value for 'position' of Node2D, found an int" },
		{ "string for a bool", withHeader("[node name=\"Root\" type=\"Node2D\"]\nvisible = \"yes\"\n"), 4,
				"expected a bool value for 'visible'" },
		{ "wrong resource class",
				withHeader("[sub_resource type=\"CircleShape2D\" id=\"C\"]\n\n[node name=\"Root\" type=\"Sprite2D\"]\n"
						   "texture = SubResource(\"C\")\n"),
				6, "expected a Texture2D value for 'texture' of Sprite2D, found a CircleShape2D" },
		{ "unknown property", withHeader("[node name=\"Root\" type=\"Node2D\"]\nspeeed = 1.0\n"), 4,
				"expected a property of Node2D, found 'speeed'" },
		{ "unknown sub-resource property", withHeader("[sub_resource type=\"CircleShape2D\" id=\"C\"]\nradiuss = 3\n"),
				4, "expected a property of CircleShape2D, found 'radiuss'" },
		{ "dynamic tile property of the wrong type",
				withHeader(
						"[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\n0:0/0/navigation_layer_0/polygon = 3\n"),
				4, "found '0:0/0/navigation_layer_0/polygon'" },
		{ "missing parent",
				withHeader(
						"[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"A\" type=\"Node2D\" parent=\"Nope\"]\n"),
				5, "expected parent=\"Nope\" to name a node above" },
		{ "duplicate node name",
				withHeader("[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"A\" type=\"Node2D\" parent=\".\"]\n\n"
						   "[node name=\"A\" type=\"Label\" parent=\".\"]\n"),
				7, "found a second node 'A'" },
		{ "root given a parent", withHeader("[node name=\"Root\" type=\"Node2D\" parent=\".\"]\n"), 3,
				"expected no parent on the root node 'Root'" },
		{ "second root", withHeader("[node name=\"Root\" type=\"Node2D\"]\n\n[node name=\"B\" type=\"Node2D\"]\n"), 5,
				"expected a parent=\"...\" attribute on node 'B'" },
		{ "value missing", withHeader("[node name=\"Root\" type=\"Label\"]\ntext =\n"), 4,
				"expected a value after '=', found end of line" },
		{ "text after the value", withHeader("[node name=\"Root\" type=\"Label\"]\ntext = \"a\" \"b\"\n"), 4,
				"expected the end of the line after the value of 'text'" },
		{ "wrong constructor arity", withHeader("[node name=\"Root\" type=\"Node2D\"]\nposition = Vector2(1, 2, 3)\n"),
				4, "expected 2 numbers in Vector2(...)" },
		{ "unknown value type", withHeader("[node name=\"Root\" type=\"Node2D\"]\nposition = Vector3(1, 2, 3)\n"), 4,
				"unknown type 'Vector3('" },
		{ "typed array of the wrong items",
				withHeader("[sub_resource type=\"NavigationPolygon\" id=\"P\"]\n"
						   "polygons = Array[PackedInt32Array]([PackedVector2Array(0, 1)])\n"),
				4, "expected PackedInt32Array items" },
		{ "node path property without a path",
				withHeader("[node name=\"Root\" type=\"Playground\"]\n\n[node name=\"S\" type=\"Spawner\" parent=\".\" "
						   "node_paths=PackedStringArray(\"playground\")]\nplayground = 3\n"),
				6, "expected a NodePath for 'playground'" },
		{ "missing texture file", withHeader("[ext_resource type=\"Texture2D\" path=\"res://missing.svg\" id=\"1\"]\n"),
				3, "expected a file at res://missing.svg" },
		{ "unsupported ext_resource type",
				withHeader("[ext_resource type=\"Script\" path=\"res://holder.gd\" id=\"1\"]\n"), 3,
				"found type=\"Script\"" },
		{ "missing sub-scene file",
				withHeader("[ext_resource type=\"PackedScene\" path=\"res://nope.tscn\" id=\"1\"]\n"), 3,
				"expected a scene file at res://nope.tscn" },
		{ "instance of a texture",
				withHeader("[ext_resource type=\"Texture2D\" path=\"res://art.svg\" id=\"1\"]\n\n"
						   "[node name=\"Root\" instance=ExtResource(\"1\")]\n"),
				5, "expected instance=ExtResource(...) of a PackedScene" },
		{ "no nodes", header, 3, "expected a [node] section, found end of file" },
	};
	for (const BrokenScene &c : cases) {
		SCOPED_TRACE(c.what);
		offline::SceneLoadResult result = offline::load_scene_text(c.text, "broken.tscn", project.string());
		EXPECT_FALSE(result.ok());
		EXPECT_THAT(result.error, StartsWith("broken.tscn:" + std::to_string(c.line) + ": "));
		EXPECT_THAT(result.error, HasSubstr(c.gist));
		// One mistake must give one line, since callers print the error as it is. A second message
		// joined on with a line break would fail here.
		EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
	}
	// The loader hands its error back in the result and prints nothing, so both captured streams
	// must still be empty after all the rows.
	EXPECT_TRUE(output.out.empty());
	EXPECT_TRUE(output.err.empty());
}

TEST_F(SceneLoaderTest, ErrorInAnInstancedSceneNamesThatFile) {
	write("inner.tscn", withHeader("[node name=\"Inner\" type=\"Node2D\"]\nposition = \"left\"\n"));
	write("outer.tscn", withHeader("[ext_resource type=\"PackedScene\" path=\"res://inner.tscn\" id=\"1\"]\n\n"
								   "[node name=\"Outer\" instance=ExtResource(\"1\")]\n"));
	offline::SceneLoadResult result = load("outer.tscn");
	EXPECT_FALSE(result.ok());
	EXPECT_THAT(result.error, StartsWith((project / "inner.tscn").string() + ":4: expected a Vector2 value"));
}

TEST_F(SceneLoaderTest, SceneThatInstancesItselfIsRefused) {
	write("a.tscn", withHeader("[ext_resource type=\"PackedScene\" path=\"res://b.tscn\" id=\"1\"]\n\n"
							   "[node name=\"A\" instance=ExtResource(\"1\")]\n"));
	write("b.tscn", withHeader("[ext_resource type=\"PackedScene\" path=\"res://a.tscn\" id=\"1\"]\n\n"
							   "[node name=\"B\" instance=ExtResource(\"1\")]\n"));
	offline::SceneLoadResult result = load("a.tscn");
	EXPECT_FALSE(result.ok());
	EXPECT_THAT(result.error, StartsWith((project / "b.tscn").string() + ":3: "));
	EXPECT_THAT(result.error, HasSubstr("res://a.tscn already being loaded"));
}

// Replaces each "\n" and passes other characters through, so a "\r" already inside the text is
// kept. "a\n" with the end "\r\n" becomes "a\r\n".
std::string withLineEnds(const std::string &p_text, const std::string &p_end) {
	std::string out;
	for (char c : p_text) {
		out += c == '\n' ? p_end : std::string(1, c);
	}
	return out;
}

// Godot reads files ended by "\n", "\r\n" or a lone "\r" alike (the engine lane shows it), a
// "\r" inside a string staying what it is; error lines count each kind of line.
TEST_F(SceneLoaderTest, EveryKindOfLineEndReadsAlike) {
	// The label text holds a bare "\r". In the pass where lines also end in "\r", the same
	// character closes a line outside the quotes and is plain text inside them.
	const std::string scene = withHeader("[node name=\"Main\" type=\"Node2D\"]\nposition = Vector2(3, 4)\n\n"
										 "[node name=\"Sign\" type=\"Label\" parent=\".\"]\n"
										 "text = \"a\rb\"\n\n[node name=\"Map\" type=\"TileMapLayer\" parent=\".\"]\n"
										 "navigation_enabled = false\n");
	for (const char *end : { "\n", "\r\n", "\r" }) {
		// The line end is made of control characters, so it is escaped to be readable in a failure
		// message.
		SCOPED_TRACE(offline::printable(end));
		// The scene refers to no files, so the project folder can be left empty.
		offline::SceneLoadResult result = offline::load_scene_text(withLineEnds(scene, end), "ends.tscn", "");
		ASSERT_TRUE(result.ok()) << result.error;
		Instance main(result.scene);
		EXPECT_EQ(Object::cast_to<Node2D>(main.get())->get_position(), Vector2(3, 4));
		EXPECT_EQ(text(main.at<Label>("Sign")->get_text()), "a\rb");
		EXPECT_FALSE(main.at<TileMapLayer>("Map")->is_navigation_enabled());

		offline::SceneLoadResult broken = offline::load_scene_text(
				withLineEnds(withHeader("[node name=\"Main\" type=\"Node2D\"]\n\nposition = 1\n"), end), "ends.tscn",
				"");
		EXPECT_THAT(broken.error, StartsWith("ends.tscn:5: expected a Vector2 value"));

		// Declared inside the loop, so a value read with one kind of line end cannot make the next
		// pass succeed.
		offline::ProjectSettings settings;
		std::string error;
		EXPECT_TRUE(offline::read_project_settings_text(
				withLineEnds("config_version=5\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n[physics]\n\n"
							 "common/physics_ticks_per_second=30\n",
						end),
				"project.godot", settings, error))
				<< error;
		EXPECT_EQ(settings.main_scene, "res://main.tscn");
		EXPECT_EQ(settings.physics_ticks_per_second, 30);
	}
}

// Godot refuses a project.godot whose section header is not closed, and so loads no main scene.
TEST_F(SceneLoaderTest, AnUnclosedSectionHeaderRefusesTheProjectFile) {
	offline::ProjectSettings settings;
	std::string error;
	EXPECT_FALSE(offline::read_project_settings_text(
			"config_version=5\n\n[application\n\nrun/main_scene=\"res://main.tscn\"\n", "project.godot", settings,
			error));
	EXPECT_EQ(error, "project.godot:3: expected ']' to close the section header [application, found end of line");
}

// Takes any property with any value, so a scene can show exactly what the reader made of it.
class ValueSink : public Node {
	GDCLASS(ValueSink, Node)

public:
	// Keyed by property name. Setting a name again replaces the earlier value.
	std::map<std::string, Variant> values;

protected:
	// Nothing is bound, so the class declares no properties of its own and each value_N goes to
	// _set().
	static void _bind_methods() {}
	// Returning true tells the engine the property was handled. With false the name would count as
	// unknown and the value would be lost.
	bool _set(const StringName &p_name, const Variant &p_value) override {
		values[offline::std_string(p_name)] = p_value;
		return true;
	}
};

TEST_F(SceneLoaderTest, ReadsEveryKindOfValueAsTheEngineWritesIt) {
	// The class registry lasts for the whole process, so a repeated run of this test in the same
	// process must not register the class a second time.
	if (!ClassDB::class_exists("ValueSink")) {
		ClassDB::register_class<ValueSink>();
	}
	// Built by hand as [1, "two", [3]], with int64_t so that the numbers are held as integers.
	// Comparing it with the parsed literal covers mixed item types and an array within an array.
	Array nested;
	nested.push_back(int64_t(1));
	nested.push_back(String("two"));
	Array inner;
	inner.push_back(int64_t(3));
	nested.push_back(inner);
	// The literal for this one names its item type, Array[PackedInt32Array], while the expected
	// value is a plain array with the same item.
	Array polygons;
	polygons.push_back(PackedInt32Array { 0, 1, 2 });
	Dictionary dictionary;
	dictionary[String("k")] = int64_t(1);
	// Expected for the literal that runs over three lines and has a comma after its last item.
	// Line breaks inside brackets must not end the value.
	Array lines;
	lines.push_back(int64_t(1));
	lines.push_back(int64_t(2));
	struct Value {
		const char *literal;
		Variant expected;
	};
	// The place in this table ties a literal to its result: row i becomes the property value_i.
	// Some rows look alike but take different paths: a Color with three numbers gets an alpha of
	// 1, and PackedByteArray takes either base64 text or a list of numbers.
	const Value values[] = {
		{ "42", int64_t(42) },
		{ "-7", int64_t(-7) },
		{ "1.5", 1.5 },
		{ "1e-05", 1e-05 },
		{ "-2.5e+3", -2500.0 },
		{ "true", true },
		{ "false", false },
		{ "null", Variant() },
		{ R"("a \"b\" \\ c\nd")", String("a \"b\" \\ c\nd") },
		{ R"(&"idle")", StringName("idle") },
		{ "Vector2(1, -2.5)", Vector2(1, -2.5) },
		{ "Vector2i(3, -4)", Vector2i(3, -4) },
		{ "Rect2(1, 2, 3.5, 4)", Rect2(1, 2, 3.5, 4) },
		{ "Color(1, 0.5, 0, 0.25)", Color(1, 0.5, 0, 0.25) },
		{ "Color(0, 0, 1)", Color(0, 0, 1, 1) },
		{ R"(NodePath("../A/B"))", NodePath("../A/B") },
		{ R"(PackedByteArray("AQID/w=="))", PackedByteArray { 1, 2, 3, 255 } },
		{ R"(PackedByteArray(""))", PackedByteArray() },
		{ "PackedByteArray(1, 2, 3)", PackedByteArray { 1, 2, 3 } },
		{ "PackedInt32Array(1, -2)", PackedInt32Array { 1, -2 } },
		{ "PackedFloat32Array(0.5, 2)", PackedFloat32Array { 0.5f, 2.0f } },
		{ "PackedVector2Array(1, 2, 3, 4.5)", PackedVector2Array { Vector2(1, 2), Vector2(3, 4.5) } },
		{ R"(PackedStringArray("a", "b c"))", PackedStringArray { String("a"), String("b c") } },
		{ R"([1, "two", [3]])", nested },
		{ "[1,\n\t2,\n]", lines },
		{ "Array[PackedInt32Array]([PackedInt32Array(0, 1, 2)])", polygons },
		{ R"({ "k": 1 })", dictionary },
	};
	std::string body = "[node name=\"Root\" type=\"ValueSink\"]\n";
	for (size_t i = 0; i < std::size(values); i++) {
		body += "value_" + std::to_string(i) + " = " + values[i].literal + "\n";
	}
	offline::SceneLoadResult result = offline::load_scene_text(withHeader(body), "values.tscn", project.string());
	ASSERT_TRUE(result.ok()) << result.error;
	Instance root(result.scene);
	ValueSink *sink = Object::cast_to<ValueSink>(root.get());
	ASSERT_NE(sink, nullptr);
	for (size_t i = 0; i < std::size(values); i++) {
		// The map's [] adds a null Variant for a name that was not handed over, so a lost property
		// shows up below as a wrong type.
		const Variant &read = sink->values["value_" + std::to_string(i)];
		// The type has its own check, so a literal read as the wrong kind, such as 42 as a float,
		// is reported as that next to the literal.
		EXPECT_EQ(read.get_type(), values[i].expected.get_type()) << values[i].literal;
		EXPECT_EQ(read, values[i].expected) << values[i].literal;
	}
}

// A crate scene instanced twice beside the nodes, values and references a scene file holds.
class SmallSceneTest : public SceneLoaderTest {
protected:
	// The base set-up has to come first, as it makes the folder and the art.svg that the crate's
	// texture names.
	void SetUp() override {
		SceneLoaderTest::SetUp();
		// Near and Far sit at different depths and name the same circle, so the tests can tell one
		// shared shape from two equal ones.
		write("crate.tscn", R"([gd_scene load_steps=3 format=3 uid="uid://c7rate"]

[ext_resource type="Texture2D" uid="uid://b4rt" path="res://art.svg" id="1_art"]

[sub_resource type="CircleShape2D" id="CircleShape2D_r"]
radius = 6

[node name="Crate" type="Node2D"]

[node name="Body" type="Sprite2D" parent="."]
texture = ExtResource("1_art")

[node name="Near" type="CollisionShape2D" parent="."]
shape = SubResource("CircleShape2D_r")

[node name="Far" type="CollisionShape2D" parent="Body"]
position = Vector2(0, -1e-05)
shape = SubResource("CircleShape2D_r")
)");
		// The node paths start from the Spawner, which hangs under the instanced Right: "../.." is
		// the Farm and "../../TileMapLayer" its child. The crate is used in two ways, as the scene
		// of Left and Right and as the value of workerScene.
		write("farm.tscn", R"([gd_scene load_steps=3 format=3]

[ext_resource type="PackedScene" path="res://crate.tscn" id="1_crate"]

[node name="Farm" type="Playground"]

[node name="TileMapLayer" type="TileMapLayer" parent="."]
tile_map_data = PackedByteArray(0, 0, 2, 0, 255, 255, 0, 0, 3, 0, 1, 0, 0, 0)

[node name="Left" parent="." instance=ExtResource("1_crate")]
position = Vector2(-24, 8.5)

[node name="Right" parent="." instance=ExtResource("1_crate")]
visible = false

[node name="Spawner" type="Spawner" parent="Right" node_paths=PackedStringArray("playground", "tilemap")]
playground = NodePath("../..")
tilemap = NodePath("../../TileMapLayer")
workerScene = ExtResource("1_crate")
speed = 2
total = 7

[node name="CanvasLayer" type="CanvasLayer" parent="."]

[node name="Total" type="Label" parent="CanvasLayer"]
offset_left = 8
text = "say \"hi\"\n\tand \u00e9"
)");
	}
};

TEST_F(SmallSceneTest, BuildsNodesWithNamesParentsAndPropertiesInFileOrder) {
	offline::SceneLoadResult result = load("farm.tscn");
	ASSERT_TRUE(result.ok()) << result.error;
	Instance farm(result.scene);
	ASSERT_NE(farm.get(), nullptr);
	EXPECT_EQ(farm->get_class(), "Playground");
	EXPECT_EQ(farm->get_name(), StringName("Farm"));
	// Instancing builds the nodes but adds them to no tree, which is why Instance can free the
	// root directly.
	EXPECT_FALSE(farm->is_inside_tree());
	std::vector<std::string> children;
	// Direct children only, in file order. The Spawner is missing from the list because its parent
	// is Right, and Total because its parent is CanvasLayer.
	for (Node *child : offline::children(farm.get())) {
		children.push_back(offline::std_string(child->get_name()));
	}
	EXPECT_EQ(children, (std::vector<std::string> { "TileMapLayer", "Left", "Right", "CanvasLayer" }));

	Node2D *left = farm.at<Node2D>("Left");
	ASSERT_NE(left, nullptr);
	// The position is written on the instancing node in farm.tscn, and the crate's own root sets
	// none. The instance also takes its name, Left, from that line instead of Crate.
	EXPECT_EQ(left->get_position(), Vector2(-24, 8.5));
	EXPECT_EQ(left->get_owner(), farm.get());
	EXPECT_FALSE(farm.at<Node2D>("Right")->is_visible());
	// The tolerance is ten thousand times smaller than the value, so an exponent that was dropped
	// or read as 0 would fail.
	EXPECT_NEAR(farm.at<Node2D>("Left/Body/Far")->get_position().y, -1e-05, 1e-9);

	Label *total = farm.at<Label>("CanvasLayer/Total");
	ASSERT_NE(total, nullptr);
	EXPECT_EQ(text(total->get_text()), "say \"hi\"\n\tand \xc3\xa9");
	// The scene sets only offset_left. The position follows from it, 8 across and 0 down.
	EXPECT_EQ(total->get("position"), Variant(Vector2(8, 0)));

	TileMapLayer *layer = farm.at<TileMapLayer>("TileMapLayer");
	ASSERT_NE(layer, nullptr);
	// The cell has a negative row, so this also shows that coordinates in the tile data are read
	// as signed.
	EXPECT_EQ(layer->get_cell_atlas_coords(Vector2i(2, -1)), Vector2i(3, 1));
}

TEST_F(SmallSceneTest, ResolvesNodePathsToNodesAndPassesExtensionValuesToTheSetter) {
	offline::SceneLoadResult result = load("farm.tscn");
	ASSERT_TRUE(result.ok()) << result.error;
	Instance farm(result.scene);
	Node *spawner = farm.at("Right/Spawner");
	ASSERT_NE(spawner, nullptr);
	// The file holds a NodePath, but node_paths lists the property, so the setter receives the
	// node itself. The path can be followed only once the nodes exist, which is why it is looked
	// at on an instance.
	EXPECT_EQ(static_cast<Object *>(spawner->get("playground")), farm.get());
	EXPECT_EQ(static_cast<Object *>(spawner->get("tilemap")), farm.at("TileMapLayer"));
	EXPECT_EQ(int64_t(spawner->get("total")), 7);
	// "speed = 2" is an int for a FLOAT property: the loader hands it over as written and the
	// game's setter refuses it, as in the engine.
	EXPECT_DOUBLE_EQ(double(spawner->get("speed")), 0.15);
	// Exactly one message: the refused speed is reported once, and the other values of the Spawner
	// pass without complaint.
	ASSERT_EQ(output.err.size(), 1u);
	EXPECT_THAT(output.err[0], HasSubstr("speed"));
	Ref<PackedScene> workerScene = spawner->get("workerScene");
	EXPECT_TRUE(workerScene.is_valid());
}

TEST_F(SmallSceneTest, ResourcesAreCreatedOnceAndSharedByEveryInstance) {
	offline::SceneLoadResult result = load("farm.tscn");
	ASSERT_TRUE(result.ok()) << result.error;
	// Both instances are alive at once, so equal pointers below mean one shared object and not an
	// address used again after a free.
	Instance first(result.scene);
	Instance second(result.scene);
	ASSERT_NE(first.get(), second.get());
	// Returns the bare pointer, to compare identity and not content. The path must name a
	// CollisionShape2D, as the node is used unchecked.
	auto shapeOf = [](const Instance &p_instance, const char *p_path) {
		return p_instance.at<CollisionShape2D>(p_path)->get_shape().ptr();
	};
	Shape2D *shape = shapeOf(first, "Left/Near");
	ASSERT_NE(shape, nullptr);
	EXPECT_DOUBLE_EQ(Object::cast_to<CircleShape2D>(shape)->get_radius(), 6.0);
	// Covers both crates within one farm and both farms. Since they hold one shape, changing its
	// radius through any of these nodes changes it for the others too.
	for (const char *path : { "Left/Body/Far", "Right/Near", "Right/Body/Far" }) {
		EXPECT_EQ(shapeOf(first, path), shape) << path;
		EXPECT_EQ(shapeOf(second, path), shape) << path;
	}
	Ref<Texture2D> texture = first.at<Sprite2D>("Left/Body")->get_texture();
	ASSERT_TRUE(texture.is_valid());
	EXPECT_EQ(text(texture->get_path()), "res://art.svg");
	EXPECT_EQ(second.at<Sprite2D>("Right/Body")->get_texture(), texture);
	// The spawner's scene is the very scene the farm instances.
	Ref<PackedScene> crate = first.at("Right/Spawner")->get("workerScene");
	EXPECT_EQ(crate, Ref<PackedScene>(second.at("Right/Spawner")->get("workerScene")));
}

TEST_F(SceneLoaderTest, NodePathLeadingNowhereIsReportedAndLeavesThePropertyUnset) {
	write("farm.tscn", withHeader("[node name=\"Farm\" type=\"Playground\"]\n\n"
								  "[node name=\"Spawner\" type=\"Spawner\" parent=\".\" "
								  "node_paths=PackedStringArray(\"playground\", \"tilemap\")]\n"
								  "playground = NodePath(\"..\")\ntilemap = NodePath(\"../Missing\")\n"));
	offline::SceneLoadResult result = load("farm.tscn");
	// A path that leads nowhere does not fail the load, as paths are followed on the instance. The
	// report goes to the engine errors and not to result.error.
	ASSERT_TRUE(result.ok()) << result.error;
	expectEngineErrors = true;
	Instance farm(result.scene);
	ASSERT_NE(farm.get(), nullptr);
	Node *spawner = farm.at("Spawner");
	EXPECT_EQ(static_cast<Object *>(spawner->get("playground")), farm.get());
	// Unset means a null value, not the unresolved NodePath.
	EXPECT_EQ(spawner->get("tilemap").get_type(), Variant::NIL);
	// One error for two paths: ".." leads to the Farm and is not reported.
	ASSERT_EQ(output.engine_errors.size(), 1u);
	EXPECT_THAT(output.engine_errors[0], HasSubstr("farm.tscn:7: node 'Spawner'"));
	EXPECT_THAT(output.engine_errors[0], HasSubstr("\"../Missing\" of 'tilemap' leads to no node"));
}

TEST_F(SceneLoaderTest, ConnectionsAreMadeOnEachInstance) {
	write("farm.tscn",
			withHeader("[node name=\"Farm\" type=\"Playground\"]\n\n"
					   "[node name=\"Hand\" type=\"Node2D\" parent=\".\"]\n\n"
					   "[connection signal=\"ready\" from=\"Hand\" to=\".\" method=\"onWheatCollected\"]\n"));
	offline::SceneLoadResult result = load("farm.tscn");
	ASSERT_TRUE(result.ok()) << result.error;
	Instance farm(result.scene);
	// Counts the connection and does not wait for the call: the farm is in no tree, so "ready" is
	// not emitted here.
	EXPECT_EQ(farm.at("Hand")->get_signal_connection_list("ready").size(), 1);
}

// Built on SceneTest directly, since these tests read the demo folder and need no scratch project.
class ShippedSceneTest : public SceneTest {};

TEST_F(ShippedSceneTest, MainSceneLoadsWithItsFarmLayout) {
	offline::SceneLoadResult result = offline::load_scene("res://main.tscn", demoDir.string());
	ASSERT_TRUE(result.ok()) << result.error;
	Instance main(result.scene);
	ASSERT_NE(main.get(), nullptr);
	EXPECT_EQ(main->get_class(), "Playground");
	TileMapLayer *layer = main.at<TileMapLayer>("TileMapLayer");
	ASSERT_NE(layer, nullptr);
	ASSERT_TRUE(layer->get_tile_set().is_valid());
	EXPECT_EQ(layer->get_tile_set()->get_tile_size(), Vector2i(32, 32));
	// As tools/farm_tiles.py --map draws it: 24 x 16 cells.
	EXPECT_EQ(layer->get_used_cells().size(), 384);
	struct Cell {
		Vector2i at;
		Vector2i atlas;
	};
	const Cell cells[] = {
		{ Vector2i(0, 0), Vector2i(0, 0) },	 // grass
		{ Vector2i(9, 3), Vector2i(1, 0) },	 // rock
		{ Vector2i(10, 7), Vector2i(2, 0) }, // dirt path
		{ Vector2i(2, 6), quillmoor::Worker::storageTile },
		{ Vector2i(3, 8), quillmoor::Worker::storageTile },
		{ Vector2i(19, 3), quillmoor::Worker::fieldTile },
		{ Vector2i(20, 11), quillmoor::Worker::fieldTile },
	};
	// A sample of single cells shows that the map is neither shifted nor mirrored, which the total
	// count above could not tell.
	for (const Cell &cell : cells) {
		EXPECT_EQ(layer->get_cell_atlas_coords(cell.at), cell.atlas) << cell.at.x << ", " << cell.at.y;
	}
	// Counted over the whole layer, so a storage or field tile too many anywhere fails, even where
	// no single cell is sampled.
	EXPECT_EQ(layer->get_used_cells_by_id(0, quillmoor::Worker::storageTile).size(), 6);
	EXPECT_EQ(layer->get_used_cells_by_id(0, quillmoor::Worker::fieldTile).size(), 10);

	Node2D *spawner = main.at<Node2D>("Spawner");
	ASSERT_NE(spawner, nullptr);
	EXPECT_EQ(spawner->get_class(), "Spawner");
	EXPECT_EQ(spawner->get_position(), Vector2(144, 208));
	EXPECT_EQ(static_cast<Object *>(spawner->get("playground")), main.get());
	EXPECT_EQ(static_cast<Object *>(spawner->get("tilemap")), layer);
	EXPECT_EQ(int64_t(spawner->get("total")), 20);
	EXPECT_EQ(text(main.at<Label>("CanvasLayer/Test")->get_text()), "0.0");
	EXPECT_EQ(text(main.at<Label>("CanvasLayer/Total")->get_text()), "0");

	Ref<PackedScene> workerScene = spawner->get("workerScene");
	ASSERT_TRUE(workerScene.is_valid());
	// The scene held by the spawner is instanced apart from the farm, which shows it is complete
	// by itself. This instance is declared after main and so is freed before it.
	Instance worker(workerScene);
	EXPECT_EQ(worker->get_class(), "Worker");
	EXPECT_EQ(int64_t(worker->get("collision_layer")), 2);
	for (const char *child :
			{ "CollisionShape2D", "Body", "HeldItem", "NavigationAgent2D", "Area2D/CollisionShape2D" }) {
		EXPECT_NE(worker.at(child), nullptr) << child;
	}
	EXPECT_FALSE(worker.at<Sprite2D>("HeldItem")->is_visible());
	EXPECT_EQ(worker.at<Sprite2D>("HeldItem")->get_position(), Vector2(0, -14));
}

TEST_F(ShippedSceneTest, WorkerSceneLoadsOnItsOwn) {
	offline::SceneLoadResult result = offline::load_scene((demoDir / "worker.tscn").string(), "");
	ASSERT_TRUE(result.ok()) << result.error;
	Instance worker(result.scene);
	ASSERT_NE(worker.get(), nullptr);
	// Direct children only: the collision shape inside Area2D is not among the five.
	EXPECT_EQ(worker->get_child_count(), 5);
	EXPECT_EQ(text(worker.at<Sprite2D>("Body")->get_texture()->get_path()), "res://art/worker.svg");
}

// Random damage to the shipped scenes, seeded so a failure can be replayed: each text either
// loads, and then instances, or gives one error; nothing crashes or leaks (the sanitizer run
// shows it).
TEST_F(ShippedSceneTest, DamagedScenesLoadOrFailCleanly) {
	expectEngineErrors = true; // a damaged node path may leave a property unset, with an error
	const std::string scenes[] = { readFile(demoDir / "main.tscn"), readFile(demoDir / "worker.tscn") };
	// Mostly characters that mean something in a scene file, so that many edits break a header, a
	// string or a number instead of only changing a name.
	constexpr char damage[] = "[]()=\",.:/-0123456789abcdefxyzAEIOU \n\t&@\\";
	// The standard fixes the sequence for a given seed, so a round number is enough to find a
	// failure again. Adding, removing or reordering a draw changes all the rounds after it.
	std::mt19937 random(20261222);
	for (int round = 0; round < 1500; round++) {
		// A fresh copy each round, main.tscn on even rounds and worker.tscn on odd ones, so damage
		// does not build up from round to round.
		std::string text = scenes[round % 2];
		// Makes one to four edits, the number drawn once. It stops early when the text becomes
		// empty, because the position below is taken modulo the size and that must not be zero.
		for (uint32_t edit = 0, edits = 1 + random() % 4; edit < edits && !text.empty(); edit++) {
			const size_t at = random() % text.size();
			// The array's size includes the closing zero byte of the literal, and the subtraction
			// keeps that byte from being drawn.
			const char c = damage[random() % (sizeof(damage) - 1)];
			switch (random() % 4) {
				case 0:
					text[at] = c;
					break;
				case 1:
					// Removes 1 to 20 characters, or fewer near the end, where erase() stops at
					// the end of the text.
					text.erase(at, 1 + random() % 20);
					break;
				case 2:
					text.insert(at, 1, c);
					break;
				default:
					// Cuts the text off at the drawn position, like a file that was only partly
					// written. Position 0 leaves it empty, and the empty text is then given to the
					// loader as well.
					text.resize(at);
					break;
			}
		}
		const offline::SceneLoadResult result = offline::load_scene_text(text, "damaged.tscn", demoDir.string());
		if (result.ok()) {
			// Built and freed at once: damage that passes the reader may still show when
			// properties are set and node paths are followed.
			Instance instance(result.scene);
		} else {
			// Only the text in memory is damaged, and the files it refers to are read intact from
			// the demo folder, so the error is expected to name the damaged text.
			EXPECT_THAT(result.error, StartsWith("damaged.tscn:")) << "round " << round;
		}
	}
}

} // namespace
} // namespace quillmoor::testing
