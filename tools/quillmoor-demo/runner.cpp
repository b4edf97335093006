/*
 * Plays a project's main scene frame by frame and turns the state it ends in into a summary and,
 * on request, an SVG snapshot. runDemo loads the extension, the project settings and the scene,
 * applies the spawner overrides, puts the scene into a new tree and lets play step it. Problems
 * come back as text and an exit code in the summary. The scene budget error is kept outside the
 * run, so it is cleared at the start, checked after each frame and read again at the end. Nodes
 * are read only while the tree exists, which is deleted last.
 */
#include "runner.hpp"

#include "snapshot.hpp"

#include <quillmoor.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <offline/harness.hpp>
#include <offline/project_settings.hpp>
#include <offline/scene_loader.hpp>
#include <offline/text.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace godot;

namespace quillmoor::demo {

namespace {

// frameCount divides by this length and play steps by it, so both must use the same constant for a
// run to last as long as asked.
constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr int64_t PROGRESS_LINE_FRAMES = 5 * 60; // a line every five simulated seconds
constexpr int64_t PROGRESS_TERMINAL_FRAMES = 30;

// Once per process, unless the process has the classes already (a test suite loads them).
// The extension stays loaded until the process ends, as in the engine.
bool loadExtension() {
	static std::optional<offline::Extension> extension;
	offline::start_engine();
	// Registering the classes is skipped if an earlier run or the host process has done it. The
	// return value asks the class database again, so it is right in either case.
	if (!extension && !ClassDB::class_exists("Playground")) {
		extension.emplace(&quillmoor_library_init);
		extension->initialize_all();
	}
	return ClassDB::class_exists("Playground");
}

// Visits a node before its children, starting with p_node itself. The visitor is passed on as one
// object and not copied, so what it counts adds up over the whole walk. The recursion goes as deep
// as the tree.
template <typename Visit> void forEachNode(Node *p_node, Visit &&p_visit) {
	p_visit(p_node);
	for (Node *child : offline::children(p_node)) {
		forEachNode(child, p_visit);
	}
}

int64_t countWorkers(Node *p_root) {
	int64_t count = 0;
	forEachNode(p_root, [&](Node *p_node) { count += p_node->is_class("Worker") ? 1 : 0; });
	return count;
}

// A path that leads to no Label gives the same empty string as a label without text.
std::string labelText(Node *p_scene, const char *p_path) {
	const Label *label = Object::cast_to<Label>(p_scene->get_node_or_null(NodePath(p_path)));
	return label ? offline::std_string(label->get_text()) : std::string();
}

// Returns -1 for anything that is not wholly a number: "12" gives 12, "12 bags" gives -1. The
// empty text is handled first, because strtoll would accept it as 0.
int64_t labelNumber(const std::string &p_text) {
	if (p_text.empty()) {
		return -1;
	}
	char *end = nullptr;
	long long value = std::strtoll(p_text.c_str(), &end, 10);
	return *end == '\0' ? int64_t(value) : -1;
}

// The spawner settings go in through the engine, as the editor's inspector would set them.
bool applyOverrides(Node *p_scene, const RunOptions &p_options, std::string &r_error) {
	// Without overrides the scene is not searched, so a scene that has no Spawner still runs.
	if (!p_options.workers && !p_options.speed) {
		return true;
	}
	int spawners = 0;
	forEachNode(p_scene, [&](Node *p_node) {
		if (!p_node->is_class("Spawner")) {
			return;
		}
		// All Spawner nodes in the scene get the same values; the count only tells whether there
		// was one at all.
		spawners++;
		if (p_options.workers) {
			p_node->set("total", Variant(*p_options.workers));
		}
		if (p_options.speed) {
			p_node->set("speed", Variant(*p_options.speed));
		}
	});
	if (spawners == 0) {
		r_error = "the main scene has no Spawner to take --workers or --speed";
		return false;
	}
	return true;
}

// snprintf cuts the text to the buffer, so a very large value is shortened and cannot overrun it.
std::string fixed(double p_value, int p_decimals) {
	char buffer[64];
	std::snprintf(buffer, sizeof(buffer), "%.*f", p_decimals, p_value);
	return buffer;
}

// Counting workers walks the whole scene, which is why play calls this only every so many frames.
// A Total label that is not a number shows as -1 here, where the summary prints "?".
void showProgress(const Progress &p_progress, const SceneTree *p_tree, Node *p_scene, double p_total, bool p_last) {
	std::string text = "quillmoor-demo: " + fixed(offline::simulated_time(p_tree), 1) + " / " + fixed(p_total, 1) +
					   " s simulated, " + std::to_string(countWorkers(p_scene)) + " workers, " +
					   std::to_string(labelNumber(labelText(p_scene, "CanvasLayer/Total"))) + " deliveries";
	// On a terminal the line is rewritten in place: the carriage return goes back to its start,
	// and the escape sequence clears what a longer earlier text left behind. Only the last one
	// ends with a newline.
	if (p_progress.terminal) {
		*p_progress.out << "\r" << text << "\x1b[K" << (p_last ? "\n" : "") << std::flush;
	} else {
		*p_progress.out << text << "\n" << std::flush;
	}
}

// Keeps the engine's tick rate as it was before the run, whatever the project asked for.
class TickRateScope {
	int32_t previous;

public:
	// The old rate is read in the initializer list, before the body sets the new one; the other
	// way round, the project's rate would be kept.
	explicit TickRateScope(int32_t p_ticks) : previous(Engine::get_singleton()->get_physics_ticks_per_second()) {
		Engine::get_singleton()->set_physics_ticks_per_second(p_ticks);
	}
	~TickRateScope() { Engine::get_singleton()->set_physics_ticks_per_second(previous); }
	// A copy would restore the rate a second time, at a moment of its own, so copying is ruled
	// out.
	TickRateScope(const TickRateScope &) = delete;
	TickRateScope &operator=(const TickRateScope &) = delete;
};

// A new file beside the destination, renamed over it once whole: no link at the destination is
// followed (the link itself is replaced), and a run that fails leaves nothing half-written.
bool writeFile(const std::string &p_path, const std::string &p_text, std::string &r_error) {
	// The error is set up front and cleared only on success, so each failing return below already
	// carries it.
	r_error = p_path + ": cannot write the snapshot";
	// mkstemp replaces the six X characters in place with a unique ending. Staying in the
	// destination's folder keeps both names on one file system, which rename needs.
	std::string temporary = p_path + ".XXXXXX";
	const int fd = mkstemp(temporary.data());
	if (fd < 0) {
		return false;
	}
	// The permissions a plain new file would get, rather than mkstemp's owner-only ones.
	const mode_t mask = umask(0);
	// The mask can only be read by setting it, so it is put back at once.
	umask(mask);
	// With a mask of 022, 0666 becomes 0644.
	bool ok = fchmod(fd, 0666 & ~mask) == 0;
	// write may take only part of the data, so the loop continues from what is done. An
	// interrupted call is retried, and a result of 0 counts as a failure, which keeps the loop
	// from spinning.
	for (size_t written = 0; ok && written < p_text.size();) {
		const ssize_t now = write(fd, p_text.data() + written, p_text.size() - written);
		ok = now > 0 || (now < 0 && errno == EINTR);
		written += now > 0 ? size_t(now) : 0;
	}
	// close stands first so that it runs even after a failed write. Its own result counts too,
	// since a write error may be reported only there.
	ok = close(fd) == 0 && ok;
	ok = ok && std::rename(temporary.c_str(), p_path.c_str()) == 0;
	if (!ok) {
		std::remove(temporary.c_str());
		return false;
	}
	r_error.clear();
	return true;
}

void play(SceneTree *p_tree, Node *p_scene, int64_t p_frames, const RunOptions &p_options, const Progress &p_progress) {
	const int64_t frames = p_frames;
	int64_t every = p_progress.terminal ? PROGRESS_TERMINAL_FRAMES : PROGRESS_LINE_FRAMES;
	// The quit request is checked before each frame, so the frame in which the game quits is still
	// completed. Counting from 1 puts the first log line after frame 300.
	for (int64_t i = 1; i <= frames && !offline::quit_requested(p_tree); i++) {
		offline::run_frame(p_tree, FRAME_SECONDS);
		if (!offline::scene_budget_error().empty()) {
			break; // what the scenes ask for has outgrown the budget: the run ends on its error
		}
		// A null stream means no progress at all. On a terminal the final frame is shown even when
		// it is not a multiple, for instance frame 100 with a step of 30.
		if (p_progress.out && (i % every == 0 || (p_progress.terminal && i == frames))) {
			showProgress(p_progress, p_tree, p_scene, p_options.seconds, i == frames);
		}
	}
}

} // namespace

double RunSummary::simulatedPerWallSecond() const {
	// A summary returned before the clock starts has no wall time; the check avoids a division by
	// zero.
	return wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0.0;
}

double RunSummary::physicsTicksPerWallSecond() const {
	return wallSeconds > 0 ? double(physicsTicks) / wallSeconds : 0.0;
}

std::optional<int64_t> frameCount(double p_seconds) {
	// Below 2^63, with room to spare for the counters that add up frames.
	constexpr double MOST_FRAMES = 9.0e18;
	// round sends halves away from zero, so 1/120 s, half a frame, still becomes one frame.
	const double frames = std::round(p_seconds / FRAME_SECONDS);
	// Written as a negated range so that NaN, for which every comparison is false, is refused too.
	// It also keeps the cast below within int64_t, outside of which it is undefined.
	if (!(frames >= 1 && frames <= MOST_FRAMES)) {
		return std::nullopt;
	}
	return int64_t(frames);
}

std::string defaultProjectDir() {
#ifdef QUILLMOOR_DEMO_PROJECT_DIR
	// The path built in at compile time is used only if a project is still there; otherwise "demo"
	// is taken relative to the current directory.
	if (std::filesystem::is_regular_file(std::filesystem::path(QUILLMOOR_DEMO_PROJECT_DIR) / "project.godot")) {
		return QUILLMOOR_DEMO_PROJECT_DIR;
	}
#endif
	return "demo";
}

RunSummary runDemo(const RunOptions &p_options, const Progress &p_progress) {
	RunSummary summary;
	// Failure is assumed until the run has ended, so the early returns need to set only the error
	// text.
	summary.exitCode = 1;
	summary.projectDir = p_options.projectDir.empty() ? defaultProjectDir() : p_options.projectDir;
	const std::optional<int64_t> frames = frameCount(p_options.seconds);
	if (!frames) {
		summary.exitCode = 2;
		summary.error = "the run must last from 1/120 s (one frame) up to 1.5e17 s";
		return summary;
	}
	if (!loadExtension()) {
		summary.error = "the extension did not initialize";
		return summary;
	}
	// An error left by an earlier run in the same process would otherwise make play stop after its
	// first frame.
	offline::clear_scene_budget_error();
	offline::ProjectSettings settings;
	if (!offline::read_project_settings(summary.projectDir, settings, summary.error)) {
		return summary;
	}
	summary.mainScene = settings.main_scene;
	summary.physicsTicksPerSecond = settings.physics_ticks_per_second;
	offline::SceneLoadResult loaded = offline::load_scene(settings.main_scene, summary.projectDir);
	if (!loaded.ok()) {
		summary.error = loaded.error;
		return summary;
	}
	// Seeded before the scene is instanced, so random draws made during instancing depend on the
	// seed as well.
	if (p_options.seed) {
		offline::seed_random(*p_options.seed);
	}
	// From here on, every return puts the engine's former tick rate back.
	TickRateScope tickRate(settings.physics_ticks_per_second);
	Node *scene = loaded.scene->instantiate();
	if (!scene) {
		const std::string budget = offline::scene_budget_error();
		summary.error = budget.empty() ? settings.main_scene + ": the scene did not instantiate" : budget;
		return summary;
	}
	if (!applyOverrides(scene, p_options, summary.error)) {
		// The scene is not in a tree yet, so nothing else would free it. Once added below, it goes
		// with the tree.
		memdelete(scene);
		return summary;
	}
	SceneTree *tree = offline::create_tree();
	tree->get_root()->add_child(scene);
	tree->set_current_scene(scene);

	auto started = std::chrono::steady_clock::now();
	// Only the frames are timed; loading and the snapshot stay out of the rates.
	play(tree, scene, *frames, p_options, p_progress);
	summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

	summary.simulatedSeconds = offline::simulated_time(tree);
	summary.frames = tree->get_frame();
	summary.physicsTicks = offline::physics_frames(tree);
	summary.quit = offline::quit_requested(tree);
	// The game's exit code counts only if it asked to quit. A budget error overrides it with 1
	// just below.
	summary.exitCode = summary.quit ? offline::exit_code(tree) : 0;
	if (const std::string budget = offline::scene_budget_error(); !budget.empty()) {
		summary.error = "the run ended early: " + budget;
		summary.exitCode = 1;
	}
	summary.workers = countWorkers(scene);
	summary.testLabel = labelText(scene, "CanvasLayer/Test");
	summary.totalLabel = labelText(scene, "CanvasLayer/Total");
	summary.deliveries = labelNumber(summary.totalLabel);
	if (!p_options.snapshotPath.empty()) {
		// Deliveries of -1, for a label that is not a number, appear as 0 in the picture's title.
		SnapshotTitle title { summary.simulatedSeconds, summary.workers, std::max<int64_t>(summary.deliveries, 0) };
		if (!writeFile(p_options.snapshotPath, snapshotSvg(scene, title), summary.error)) {
			summary.exitCode = 1;
		}
	}
	// Deletes the scene along with the tree, so labels, counts and the snapshot must all have been
	// taken by now.
	memdelete(tree);
	return summary;
}

std::string formatSummary(const RunSummary &p_summary) {
	std::ostringstream out;
	// What the scene's files and nodes hold is escaped: a label must not forge a line of the summary.
	out << "scene: " << offline::printable(p_summary.mainScene) << " (" << p_summary.projectDir << ")\n";
	out << "simulated: " << fixed(p_summary.simulatedSeconds, 2) << " s" << (p_summary.quit ? " (the game quit)" : "")
		<< "\n";
	out << "frames: " << p_summary.frames << "\n";
	out << "physics ticks: " << p_summary.physicsTicks << " (" << p_summary.physicsTicksPerSecond << " per second)\n";
	out << "workers: " << p_summary.workers << "\n";
	out << "deliveries: " << (p_summary.deliveries >= 0 ? std::to_string(p_summary.deliveries) : "?") << "\n";
	out << "label Test: \"" << offline::printable(p_summary.testLabel) << "\"\n";
	out << "label Total: \"" << offline::printable(p_summary.totalLabel) << "\"\n";
	out << "wall time: " << fixed(p_summary.wallSeconds, 3) << " s\n";
	out << "rate: " << fixed(p_summary.simulatedPerWallSecond(), 1) << " simulated s per wall s, "
		<< fixed(p_summary.physicsTicksPerWallSecond(), 0) << " physics ticks per wall s\n";
	return out.str();
}

} // namespace quillmoor::demo
