// The headless runner on the shipped demo project: the figures it reports agree with each
// other and with the scene, and a broken project is refused with the loader's error.
#include "support/fixtures.hpp"

#include <flags.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <runner.hpp>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

class DemoRunnerTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The suite registers the classes here, so loadExtension in the runner finds Playground
		// already present and does not initialize a second copy.
		loadedExtension();
		scratch = scratchFolder(
				"demo_runner_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
	}
	void TearDown() override {
		fs::remove_all(scratch);
		// The streamed message is evaluated only when the check fails, so front() is never called
		// on an empty list.
		EXPECT_TRUE(output.engine_errors.empty()) << "engine reported: " << output.engine_errors.front();
	}

	// The search restarts one character after each hit, so overlapping matches count too: "aa" is
	// found twice in "aaa".
	static size_t count(const std::string &p_text, const std::string &p_what) {
		size_t found = 0;
		for (size_t at = p_text.find(p_what); at != std::string::npos; at = p_text.find(p_what, at + 1)) {
			found++;
		}
		return found;
	}
	// A file that cannot be opened reads as an empty string, so a missing snapshot shows up as a
	// failed StartsWith check and not as an exception.
	static std::string readFile(const fs::path &p_path) {
		std::ifstream in(p_path);
		std::ostringstream text;
		text << in.rdbuf();
		return text.str();
	}

	fs::path scratch;
	// TearDown fails on anything left in engine_errors, so a test that expects engine errors has
	// to check them and then call clear() before it ends.
	offline::Capture output; // the game's prints stay out of the test log
};

TEST_F(DemoRunnerTest, ShortRunReportsConsistentFiguresAndDrawsEveryWorker) {
	demo::RunOptions options;
	options.seconds = 10;
	options.seed = 7;
	options.snapshotPath = (scratch / "farm.svg").string();
	std::ostringstream progress;
	// The second member of Progress is the terminal switch. With false, the runner writes whole
	// lines and no carriage returns, which is what makes counting newlines below meaningful.
	demo::RunSummary summary = demo::runDemo(options, demo::Progress { &progress, false });
	ASSERT_EQ(summary.error, "");
	EXPECT_EQ(summary.exitCode, 0);
	EXPECT_EQ(summary.mainScene, "res://main.tscn");
	EXPECT_NEAR(summary.simulatedSeconds, 10.0, 1e-9);
	// 10 s in frames of 1/60 s is 600 frames, and at 60 physics ticks per second the tick count
	// comes out the same.
	EXPECT_EQ(summary.frames, 600);
	EXPECT_EQ(summary.physicsTicks, 600);
	EXPECT_EQ(summary.physicsTicksPerSecond, 60);
	EXPECT_GT(summary.workers, 0);
	// labelNumber gives -1 when the label is missing, empty or not wholly a number, so this stops
	// the test with the label's text before the comparison below.
	ASSERT_GE(summary.deliveries, 0) << "Total shows \"" << summary.totalLabel << "\"";
	EXPECT_EQ(std::to_string(summary.deliveries), summary.totalLabel);
	EXPECT_NEAR(std::stod(summary.testLabel), 10.0, 1e-6);
	EXPECT_GT(summary.wallSeconds, 0.0);
	// A progress line every five simulated seconds.
	EXPECT_EQ(count(progress.str(), "\n"), 2u);
	EXPECT_THAT(progress.str(), HasSubstr("10.0 / 10.0 s simulated"));

	std::string svg = readFile(options.snapshotPath);
	EXPECT_THAT(svg, StartsWith("<svg "));
	// The picture and the summary count workers separately, so this catches a worker that the
	// snapshot leaves out or draws twice.
	EXPECT_EQ(count(svg, "<circle class=\"worker\""), size_t(summary.workers));
	EXPECT_EQ(count(svg, "<rect class=\"tile\""), 384u);
	EXPECT_THAT(svg, HasSubstr("at 10.0 s: " + std::to_string(summary.workers) + " workers"));

	std::string printed = demo::formatSummary(summary);
	EXPECT_THAT(printed, HasSubstr("frames: 600\n"));
	EXPECT_THAT(printed, HasSubstr("workers: " + std::to_string(summary.workers) + "\n"));
}

// The overrides travel from RunOptions through applyOverrides to the Spawner's "total" and "speed"
// properties. Three spawns 0.05 s apart fit easily into 10 s, so the worker count must equal the
// requested total.
TEST_F(DemoRunnerTest, SpawnerSettingsFromTheCommandLineReachTheGame) {
	demo::RunOptions options;
	options.seconds = 10;
	options.workers = 3;
	options.speed = 0.05;
	demo::RunSummary summary = demo::runDemo(options);
	ASSERT_EQ(summary.error, "");
	EXPECT_EQ(summary.workers, 3);
	// A setting the game rejects is reported in its own error output and not in summary.error, so
	// that output has to be checked separately.
	EXPECT_TRUE(output.err.empty()) << "the game refused a setting: " << output.err.front();
}

TEST_F(DemoRunnerTest, DefaultRunOfTheDemoDeliversWheat) {
	demo::RunOptions options;
	options.seed = 7;
	demo::RunSummary summary = demo::runDemo(options);
	ASSERT_EQ(summary.error, "");
	// No length is set, so this also pins the default: 30 s at 60 frames per second is 1800
	// frames. The 20 workers come from the project's own settings, as no override is given.
	EXPECT_EQ(summary.frames, 1800);
	EXPECT_EQ(summary.workers, 20);
	EXPECT_GT(summary.deliveries, 0);
}

TEST_F(DemoRunnerTest, ProjectThatCannotBeLoadedGivesExitCodeOneAndTheError) {
	fs::create_directories(scratch / "broken");
	// The stream is a temporary, closed at the end of the statement, so the file is complete on
	// disk before runDemo reads it.
	std::ofstream(scratch / "broken" / "project.godot") << "[application]\nrun/main_scene=\"res://main.tscn\"\n";
	std::ofstream(scratch / "broken" / "main.tscn")
			<< "[gd_scene load_steps=1 format=3]\n\n[node name=\"Main\" type=\"Nope\"]\n";
	// Each case pairs a project folder with the start of the error expected for it. The folder
	// "empty" is never created, so opening its project.godot fails. In the broken scene the bad
	// node stands on the third line of the file, hence ":3:" in the message.
	struct Case {
		const char *what;
		fs::path project;
		std::string error;
	};
	const Case cases[] = {
		{ "broken main scene", scratch / "broken",
				(scratch / "broken" / "main.tscn").string() + ":3: expected a node class the engine knows" },
		{ "no project", scratch / "empty", (scratch / "empty" / "project.godot").string() + ": cannot open the file" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		demo::RunOptions options;
		options.projectDir = c.project.string();
		demo::RunSummary summary = demo::runDemo(options);
		EXPECT_EQ(summary.exitCode, 1);
		// Only the start is compared, which leaves the loader free to add detail after the part
		// that matters here.
		EXPECT_THAT(summary.error, StartsWith(c.error));
		// The runner returns before it builds a tree, so no frame is counted. The command line
		// relies on this zero to leave out the summary.
		EXPECT_EQ(summary.frames, 0);
	}
}

// The demo with one line changed: positions the engine takes without complaint must not break
// the run either, however far or undefined.
TEST_F(DemoRunnerTest, ScenesWithFarOrUndefinedPositionsRunToTheEnd) {
	const fs::path demoDir = demo::defaultProjectDir();
	const std::string mainScene = readFile(demoDir / "main.tscn");
	// These strings must match the demo's main.tscn to the character, line end included. If that
	// scene is edited, they need the same edit.
	const std::string spawnerAt = "position = Vector2(144, 208)\n";
	const std::string layerNode = "[node name=\"TileMapLayer\" type=\"TileMapLayer\" parent=\".\"]\n";
	// Each case replaces the first occurrence of "from" with "to". The tile map case repeats the
	// node's header in "to", so the header stays and a position line is added right under it.
	struct Case {
		const char *what;
		std::string from;
		std::string to;
	};
	const Case cases[] = {
		{ "spawner at NaN", spawnerAt, "position = Vector2(nan, nan)\n" },
		{ "spawner at infinity", spawnerAt, "position = Vector2(inf, -inf)\n" },
		{ "spawner far away", spawnerAt, "position = Vector2(1e30, 1e30)\n" },
		{ "tile map far away", layerNode, layerNode + "position = Vector2(1e30, 1e30)\n" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const fs::path project = scratch / "project";
		// copy_file throws when its target exists, so the project left by the previous case has to
		// go before the next one is copied.
		fs::remove_all(project);
		fs::create_directories(project);
		fs::copy(demoDir / "art", project / "art", fs::copy_options::recursive);
		for (const char *file : { "project.godot", "worker.tscn" }) {
			fs::copy_file(demoDir / file, project / file);
		}
		// Each case starts from the unedited scene, so changes do not add up from one case to the
		// next.
		std::string edited = mainScene;
		const size_t at = edited.find(c.from);
		// ASSERT returns from the whole test body, so a string that is no longer in the scene ends
		// the test here, and replace is never called with npos.
		ASSERT_NE(at, std::string::npos);
		edited.replace(at, c.from.size(), c.to);
		std::ofstream(project / "main.tscn") << edited;

		demo::RunOptions options;
		options.projectDir = project.string();
		options.seconds = 5;
		demo::RunSummary summary = demo::runDemo(options);
		EXPECT_EQ(summary.error, "");
		EXPECT_EQ(summary.exitCode, 0);
		// 5 s at 60 frames per second is 300 frames; a smaller count would mean that the odd
		// position had ended the run early.
		EXPECT_EQ(summary.frames, 300);
		EXPECT_GT(summary.workers, 0);
	}
}

// What labels hold comes from the scene: printed as it is, a label could clear the terminal
// or forge a line of the summary.
TEST_F(DemoRunnerTest, SummaryEscapesWhatTheLabelsHold) {
	const fs::path project = scratch / "labels";
	fs::create_directories(project);
	std::ofstream(project / "project.godot") << "[application]\nrun/main_scene=\"res://main.tscn\"\n";
	// The scene holds real control bytes: an escape character in Test, a newline and a carriage
	// return in Total. The node paths match those the runner reads, CanvasLayer/Test and
	// CanvasLayer/Total.
	std::ofstream(project / "main.tscn") << "[gd_scene format=3]\n\n[node name=\"Main\" type=\"Node2D\"]\n\n"
											"[node name=\"CanvasLayer\" type=\"CanvasLayer\" parent=\".\"]\n\n"
											"[node name=\"Test\" type=\"Label\" parent=\"CanvasLayer\"]\n"
											"text = \"\x1b[2J\"\n\n"
											"[node name=\"Total\" type=\"Label\" parent=\"CanvasLayer\"]\n"
											"text = \"1\ndeliveries: 99999\r\"\n";
	demo::RunOptions options;
	options.projectDir = project.string();
	options.seconds = 1;
	const demo::RunSummary summary = demo::runDemo(options);
	ASSERT_EQ(summary.error, "");
	const std::string printed = demo::formatSummary(summary);
	EXPECT_THAT(printed, HasSubstr("label Test: \"\\x1b[2J\"\n"));
	// labelNumber reads the 1 and stops at the newline, so the label does not count as a number.
	// deliveries is then -1, and the summary's own line prints "?" in place of a figure.
	EXPECT_THAT(printed, HasSubstr("label Total: \"1\\ndeliveries: 99999\\r\"\n"));
	EXPECT_EQ(count(printed, "deliveries: "), 2u) << printed; // the summary's own, and the escaped one
	EXPECT_EQ(printed.find('\x1b'), std::string::npos);
	EXPECT_EQ(printed.find('\r'), std::string::npos);
}

// The snapshot goes to a new file beside the destination, renamed into place: a link there is
// replaced, not followed, so nothing is created where it points. A pipe is refused up front.
TEST_F(DemoRunnerTest, SnapshotReplacesALinkAndRefusesAPipe) {
	const fs::path elsewhere = scratch / "elsewhere";
	fs::create_directories(elsewhere);
	const fs::path link = scratch / "link.svg";
	// The target does not exist, so any write that followed the link would create it, and the
	// check for target.svg further down would notice.
	fs::create_symlink(elsewhere / "target.svg", link); // dangling
	demo::Flags flags;
	std::string error;
	ASSERT_TRUE(demo::parseFlags({ "--snapshot", link.string(), "--seconds", "1" }, flags, error)) << error;
	const demo::RunSummary summary = demo::runDemo(flags.options);
	ASSERT_EQ(summary.error, "");
	EXPECT_FALSE(fs::exists(elsewhere / "target.svg"));
	// symlink_status looks at the entry itself and does not follow a link, so this holds only if
	// the link has been replaced by a real file.
	EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
	EXPECT_THAT(readFile(link), StartsWith("<svg "));
	// The two entries are the folder "elsewhere" and link.svg. A temporary file that was not
	// renamed or removed would make it three, so the pipe is created only after this count.
	EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 2) << "no temporary left";

	ASSERT_EQ(mkfifo((scratch / "pipe.svg").c_str(), 0600), 0);
	EXPECT_FALSE(demo::parseFlags({ "--snapshot", (scratch / "pipe.svg").string() }, flags, error));
	EXPECT_THAT(error, HasSubstr("is not a regular file"));
}

// A worker or a tile map at NaN has no place in the picture: drawn there, it would write
// cx="nan". The title says what was left out.
TEST_F(DemoRunnerTest, SnapshotDrawsOnlyFinitePositionsAndCountsTheRest) {
	const fs::path demoDir = demo::defaultProjectDir();
	const fs::path project = scratch / "nan";
	fs::create_directories(project);
	fs::copy(demoDir / "art", project / "art", fs::copy_options::recursive);
	for (const char *file : { "project.godot", "worker.tscn" }) {
		fs::copy_file(demoDir / file, project / file);
	}
	std::string scene = readFile(demoDir / "main.tscn");
	const std::string spawnerAt = "position = Vector2(144, 208)\n";
	// If the line were missing, find would return npos and replace would throw std::out_of_range,
	// which fails the test.
	scene.replace(scene.find(spawnerAt), spawnerAt.size(), "position = Vector2(nan, nan)\n");
	std::ofstream(project / "main.tscn") << scene;
	demo::RunOptions options;
	options.projectDir = project.string();
	options.seconds = 5;
	options.snapshotPath = (scratch / "nan.svg").string();
	const demo::RunSummary summary = demo::runDemo(options);
	ASSERT_EQ(summary.error, "");
	const std::string svg = readFile(options.snapshotPath);
	// The search covers the whole file, title included, so neither a coordinate nor the wording of
	// the title may contain "nan".
	EXPECT_EQ(svg.find("nan"), std::string::npos);
	EXPECT_EQ(count(svg, "<circle class=\"worker\""), 0u);
	// Only the spawner was moved, so the tile map is drawn in full, with the same count as in the
	// unedited demo.
	EXPECT_EQ(count(svg, "<rect class=\"tile\""), 384u);
	EXPECT_THAT(svg,
			HasSubstr("<title>Quillmoor at 5.0 s: " + std::to_string(summary.workers) + " workers, 0 deliveries (" +
					  std::to_string(summary.workers) + " workers not drawn: their positions are not finite)</title>"));
}

// A worker scene as deep as a scene may be: under the scene's root it would reach one level
// past what a tree holds, so every spawn is refused. The refused workers must not pile up.
TEST_F(DemoRunnerTest, WorkersRefusedByTheTreeDepthAreFreed) {
	const fs::path project = scratch / "deep";
	fs::create_directories(project);
	std::ofstream(project / "project.godot") << "[application]\nrun/main_scene=\"res://main.tscn\"\n";
	std::ofstream(project / "main.tscn")
			<< "[gd_scene format=3]\n\n[ext_resource type=\"PackedScene\" path=\"res://worker.tscn\" id=\"1\"]\n\n"
			   "[node name=\"Main\" type=\"Playground\"]\n\n"
			   "[node name=\"Spawner\" type=\"Spawner\" parent=\".\"]\nworkerScene = ExtResource(\"1\")\n"
			   "speed = 0.0\ntotal = 30\n";
	// The worker's root is level 1 and the loop adds levels 2 to max_tree_depth - 1, one node
	// each. Under the tree's window (1) and Main (2), the deepest node would stand at 2 +
	// max_tree_depth - 1, one level too many.
	std::string worker = "[gd_scene format=3]\n\n[node name=\"Worker\" type=\"Worker\"]\n";
	std::string parent = ".";
	for (int level = 2; level <= offline::max_tree_depth - 1; level++) {
		worker += "[node name=\"n\" type=\"Node\" parent=\"" + parent + "\"]\n";
		// Parent paths leave out the scene's own root: the node at level 2 has parent ".", level 3
		// has "n", level 4 has "n/n".
		parent = level == 2 ? "n" : parent + "/n";
	}
	std::ofstream(project / "worker.tscn") << worker;

	godot::Engine::get_singleton(); // made once per process, at first use
	// Counted after the engine singleton exists, since its creation would otherwise look like an
	// object left over from the run.
	const int64_t before = offline::live_objects();
	demo::RunOptions options;
	options.projectDir = project.string();
	options.seconds = 1;
	const demo::RunSummary summary = demo::runDemo(options);
	ASSERT_EQ(summary.error, "");
	EXPECT_EQ(summary.workers, 0);
	// Equal counts need both the refused workers and everything runDemo made, the tree and the
	// loaded scene included, to be gone by now.
	EXPECT_EQ(offline::live_objects(), before) << "refused workers left alive";
	// The spawner's total is 30 and every spawn is refused with one error, so 30 errors are
	// expected.
	ASSERT_EQ(output.engine_errors.size(), 30u);
	EXPECT_THAT(output.engine_errors[0], HasSubstr("the tree would be more than 4096 levels deep"));
	// These errors were expected and have been checked; left in place, they would fail TearDown.
	output.clear();
}

// Workers each within every limit, spawned until together they pass the scene budget: the run
// ends there with the one error that says so, and exit code 1, rather than being killed when
// the memory or the object database runs out.
TEST_F(DemoRunnerTest, SpawnsPastTheSceneBudgetEndTheRunWithItsError) {
	// The budget is shared by the whole process, so the old value is kept to be put back after the
	// run.
	const int64_t previous = offline::scene_budget();
	offline::set_scene_budget(int64_t(1) << 20);
	const fs::path project = scratch / "heavy";
	fs::create_directories(project);
	std::ofstream(project / "project.godot") << "[application]\nrun/main_scene=\"res://main.tscn\"\n";
	std::ofstream(project / "main.tscn")
			<< "[gd_scene format=3]\n\n[ext_resource type=\"PackedScene\" path=\"res://worker.tscn\" id=\"1\"]\n\n"
			   "[node name=\"Main\" type=\"Playground\"]\n\n"
			   "[node name=\"Spawner\" type=\"Spawner\" parent=\".\"]\nworkerScene = ExtResource(\"1\")\n"
			   "speed = 0.0\ntotal = 10\n";
	// Each worker carries a label text of 300 KiB, or 307200 bytes. Three texts make 921600 bytes,
	// under the budget of 1048576, and a fourth would bring them to 1228800. That is why exactly
	// three workers are expected below.
	std::ofstream(project / "worker.tscn") << "[gd_scene format=3]\n\n[node name=\"Worker\" type=\"Worker\"]\n\n"
											  "[node name=\"Badge\" type=\"Label\" parent=\".\"]\ntext = \""
										   << std::string(300 << 10, 'w') << "\"\n";
	demo::RunOptions options;
	options.projectDir = project.string();
	options.seconds = 2;
	const demo::RunSummary summary = demo::runDemo(options);
	// Restored before the first check, so a failing ASSERT cannot leave the small budget in force
	// for the tests that follow.
	offline::set_scene_budget(previous);
	EXPECT_EQ(summary.exitCode, 1);
	EXPECT_EQ(summary.error, "the run ended early: cannot instance " + (project / "worker.tscn").string() +
									 ": its 1 MiB would take the scenes alive past 1 MiB.");
	EXPECT_EQ(summary.workers, 3);
	// A full run of 2 s would be 120 frames; fewer shows that play stopped at the budget error.
	EXPECT_LT(summary.frames, 120);
	ASSERT_EQ(output.engine_errors.size(), 1u);
	output.clear();
}

TEST_F(DemoRunnerTest, FlagsTheRunCannotHonourAreRefusedBeforeItStarts) {
	fs::create_directories(scratch / "locked");
	// Read and search permission without write: the folder can be looked into, but no file can be
	// created in it.
	fs::permissions(scratch / "locked", fs::perms::owner_read | fs::perms::owner_exec);
	const bool asRoot = geteuid() == 0; // root writes anywhere: the locked folder proves nothing
	struct Case {
		std::vector<std::string> args;
		const char *error; // empty: accepted
	};
	// The bounds follow from rounding to frames of 1/60 s: 0.008 s is 0.48 frames and rounds to 0,
	// while 0.009 s is 0.54 and rounds to 1. At the top, 1.5e17 s is 9.0e18 frames, exactly the
	// limit, and 2e17 s goes past it. For seeds, the largest 64-bit value passes and the next one
	// overflows.
	const std::vector<Case> cases = {
		{ { "--seconds", "0.008" }, "--seconds takes from 1/120 s (one frame) up to 1.5e17 s, not '0.008'" },
		{ { "--seconds", "1e-9" }, "--seconds takes from 1/120 s" },
		{ { "--seconds", "2e17" }, "--seconds takes from 1/120 s" },
		{ { "--seconds", "nan" }, "--seconds takes from 1/120 s" },
		{ { "--seconds", "0.009" }, "" },
		{ { "--seconds", "1.5e17" }, "" },
		{ { "--seed", "18446744073709551615" }, "" },
		{ { "--seed", "18446744073709551616" }, "--seed takes a whole number from 0 to 18446744073709551615" },
		{ { "--seed", "-1" }, "--seed takes a whole number from 0" },
		{ { "--seed", "+1" }, "--seed takes a whole number from 0" },
		{ { "--workers", "0" }, "" },
		{ { "--snapshot", (scratch / "farm.svg").string() }, "" },
		{ { "--snapshot", (scratch / "missing" / "farm.svg").string() }, "--snapshot cannot write " },
		{ { "--snapshot", (scratch / "dir.svg").string() }, "is a directory" },
	};
	// The cases hold only paths, so the directory may be made after the list, as long as it exists
	// before the loop runs.
	fs::create_directories(scratch / "dir.svg");
	for (const Case &c : cases) {
		SCOPED_TRACE(c.args[0] + " " + c.args[1]);
		demo::Flags flags;
		std::string error;
		EXPECT_EQ(demo::parseFlags(c.args, flags, error), std::string(c.error).empty());
		// Every string contains the empty string, so for accepted flags this line checks nothing
		// and the line above decides.
		EXPECT_THAT(error, HasSubstr(c.error));
	}
	demo::Flags flags;
	std::string error;
	EXPECT_TRUE(demo::parseFlags({ "--seed", "18446744073709551615" }, flags, error));
	// Acceptance alone would not show a seed cut to a signed or smaller type, so the stored value
	// is compared too.
	EXPECT_EQ(flags.options.seed, std::optional<uint64_t>(18446744073709551615u));
	if (!asRoot) {
		EXPECT_FALSE(demo::parseFlags({ "--snapshot", (scratch / "locked" / "farm.svg").string() }, flags, error));
		EXPECT_THAT(error, HasSubstr("is not writable"));
	}
	EXPECT_THAT(demo::helpText(), HasSubstr("0 still makes one worker"));
	fs::permissions(scratch / "locked", fs::perms::owner_all);

	// Called directly, the runner refuses such a run too, with the flags' exit code.
	demo::RunOptions tooShort;
	// 0.001 s is 0.06 frames, which rounds to 0. runDemo returns on that before it loads the
	// extension or any project.
	tooShort.seconds = 0.001;
	demo::RunSummary summary = demo::runDemo(tooShort);
	EXPECT_EQ(summary.exitCode, 2);
	EXPECT_EQ(summary.frames, 0);
}

} // namespace
} // namespace quillmoor::testing
