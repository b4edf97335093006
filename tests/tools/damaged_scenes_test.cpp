// The demo's main scene with one thing broken, played on the offline runner: it must count the
// deliveries Godot counts. The cases are the engine lane's own (damaged_main.txt, played in
// Godot by the lane's damaged_scenes group), so both sides judge the same scenes.
#include "support/fixtures.hpp"

#include <runner.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

struct Damage {
	std::string name;
	std::string find;
	std::string replacement;
	std::string deliveries; // a number, "some" or "any"
	std::string error;		// part of the one engine error Godot reports, or empty
};

std::string trimmed(const std::string &p_text) {
	const size_t begin = p_text.find_first_not_of(' ');
	const size_t end = p_text.find_last_not_of(' ');
	return begin == std::string::npos ? std::string() : p_text.substr(begin, end - begin + 1);
}

std::vector<Damage> readDamages(const fs::path &p_table) {
	std::vector<Damage> damages;
	std::ifstream in(p_table);
	std::string line;
	while (std::getline(in, line)) {
		if (trimmed(line).empty() || line[0] == '#') {
			continue;
		}
		std::vector<std::string> fields;
		for (size_t begin = 0;;) {
			const size_t bar = fields.size() < 4 ? line.find('|', begin) : std::string::npos;
			fields.push_back(trimmed(line.substr(begin, bar - begin)));
			if (bar == std::string::npos) {
				break;
			}
			begin = bar + 1;
		}
		EXPECT_EQ(fields.size(), 5u) << line;
		fields.resize(5);
		for (size_t at = fields[2].find("\\n"); at != std::string::npos; at = fields[2].find("\\n", at)) {
			fields[2].replace(at, 2, "\n");
		}
		damages.push_back(Damage { fields[0], fields[1], fields[2], fields[3], fields[4] });
	}
	return damages;
}

std::string damaged(const std::string &p_scene, const Damage &p_damage) {
	std::istringstream in(p_scene);
	std::string out;
	for (std::string line; std::getline(in, line);) {
		if (line.find(p_damage.find) == std::string::npos) {
			out += line + "\n";
		} else if (!p_damage.replacement.empty()) {
			out += p_damage.replacement + "\n";
		}
	}
	return out;
}

class DamagedScenesTest : public ::testing::Test {
protected:
	void SetUp() override {
		loadedExtension();
		scratch = scratchFolder("damaged_scenes");
	}
	void TearDown() override { fs::remove_all(scratch); }

	fs::path scratch;
	offline::Capture output;
};

TEST_F(DamagedScenesTest, EachCountsTheDeliveriesGodotCounts) {
	const fs::path demoDir = demo::defaultProjectDir();
	std::ifstream mainFile(demoDir / "main.tscn");
	std::ostringstream mainScene;
	mainScene << mainFile.rdbuf();
	const std::vector<Damage> damages = readDamages(fs::path(QUILLMOOR_ENGINE_SCENES_DIR) / "damaged_main.txt");
	ASSERT_GT(damages.size(), 1u);
	for (const Damage &damage : damages) {
		SCOPED_TRACE(damage.name);
		const fs::path project = scratch / "project";
		fs::remove_all(project);
		fs::create_directories(project);
		fs::copy(demoDir / "art", project / "art", fs::copy_options::recursive);
		for (const char *file : { "project.godot", "worker.tscn" }) {
			fs::copy_file(demoDir / file, project / file);
		}
		std::ofstream(project / "main.tscn") << damaged(mainScene.str(), damage);

		demo::RunOptions options;
		options.projectDir = project.string();
		options.seconds = 30;
		options.seed = 7;
		output.clear();
		const demo::RunSummary summary = demo::runDemo(options);
		// The engine's own error, if any (the navigation server's errors have no stand-in here).
		for (const std::string &error : output.engine_errors) {
			EXPECT_FALSE(damage.error.empty()) << error;
			EXPECT_NE(error.find(damage.error), std::string::npos) << error;
		}
		ASSERT_EQ(summary.error, "");
		EXPECT_EQ(summary.frames, 1800);
		EXPECT_EQ(summary.workers, 20);
		if (damage.deliveries == "some") {
			EXPECT_GT(summary.deliveries, 0);
		} else if (damage.deliveries != "any") {
			EXPECT_EQ(std::to_string(summary.deliveries), damage.deliveries);
		}
	}
}

} // namespace
} // namespace quillmoor::testing
