// The product's C++ cases, run inside Godot by the test build of the library.
//
// A case is a coroutine that takes a Case and may wait for frames (`co_await t.frames(10)`): the
// engine's own main loop drives it, so timers, physics, navigation and deferred calls all run as
// they do in a game. Its checks print the engine lane's result lines on standard output, `ok NAME`
// or `not ok NAME - WHY`, and what the engine must print (a setter's message, the spawner's
// lines, an engine error) is announced to the lane with expect-stdout, expect-stderr and
// expect-error lines, which the lane holds the run's output against.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace quillmoor::native {

// The coroutine of a case, or of a step that a case awaits. It starts when first awaited (or
// started) and hands control back to its awaiter when it returns.
class Task {
public:
	struct promise_type {
		std::coroutine_handle<> awaiter;

		Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
		std::suspend_always initial_suspend() noexcept { return {}; }
		struct Finished {
			bool await_ready() noexcept { return false; }
			std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> p_done) noexcept {
				std::coroutine_handle<> next = p_done.promise().awaiter;
				return next ? next : std::noop_coroutine();
			}
			void await_resume() noexcept {}
		};
		Finished final_suspend() noexcept { return {}; }
		void return_void() noexcept {}
		void unhandled_exception() noexcept { std::terminate(); }
	};

	Task(Task &&p_other) noexcept : frame(std::exchange(p_other.frame, {})) {}
	Task &operator=(Task &&p_other) noexcept {
		std::swap(frame, p_other.frame);
		return *this;
	}
	Task(const Task &) = delete;
	Task &operator=(const Task &) = delete;
	// A task destroyed while it waits for a frame takes its frame with it.
	~Task() {
		if (frame) {
			frame.destroy();
		}
	}

	bool done() const { return !frame || frame.done(); }
	// Runs a task that nobody awaits up to its first wait.
	void start() { frame.resume(); }

	bool await_ready() const noexcept { return done(); }
	std::coroutine_handle<> await_suspend(std::coroutine_handle<> p_awaiter) noexcept {
		frame.promise().awaiter = p_awaiter;
		return frame;
	}
	void await_resume() const noexcept {}

private:
	explicit Task(std::coroutine_handle<promise_type> p_frame) : frame(p_frame) {}
	std::coroutine_handle<promise_type> frame;
};

// `co_await NextFrame(tree, owner)` resumes at the start of the tree's next process frame, after
// that frame's physics tick (the lane runs with --fixed-fps 60: one tick, then one process step).
// The owner holds the waiting coroutine: once it is freed, the engine no longer calls the wait.
class NextFrame {
	godot::SceneTree *tree;
	godot::ObjectID owner;

public:
	NextFrame(godot::SceneTree *p_tree, godot::ObjectID p_owner) : tree(p_tree), owner(p_owner) {}
	bool await_ready() const noexcept { return false; }
	void await_suspend(std::coroutine_handle<> p_waiting);
	void await_resume() const noexcept {}
};

class Case {
public:
	// p_owner is the node whose tasks run the case.
	Case(std::string p_name, godot::Node *p_owner);
	Case(const Case &) = delete;
	Case &operator=(const Case &) = delete;
	~Case();

	const std::string &name() const { return caseName; }
	godot::SceneTree *tree() const { return sceneTree; }
	// A node of the case's own under the root, freed with everything under it when the case
	// ends: what a case adds there needs no cleaning up.
	godot::Node *stage() const { return stageNode; }
	template <typename T> T *add(T *p_node) {
		stageNode->add_child(p_node);
		return p_node;
	}

	// Records a failure when p_passed is false; returns p_passed.
	bool check(bool p_passed, const std::string &p_what);
	// Passes when both sides are equal values of the same Variant type (1 and 1.0 differ).
	bool checkEqual(const godot::Variant &p_got, const godot::Variant &p_want, const std::string &p_what);

	// Leaves the case out on this engine, for the reason p_why (an engine fault, say): its line
	// is `skip NAME - WHY`, counted apart.
	void skip(const std::string &p_why);

	// Whether the engine is the lane's ASan row (a Godot built with use_asan=yes), which reports
	// some faults of the engine's own that the stock engines survive.
	static bool sanitizersOn();

	// Resumes after p_count frames.
	Task frames(int p_count);

	// An instance of a GDScript compiled from p_source, or nil (a failed check) when it does not
	// compile: for what only a script does, such as a typed call.
	godot::Variant scriptInstance(const char *p_source);

	// What the run's output must hold, in order (see tests/engine_lane/README.md).
	static void expectStdout(const godot::String &p_line);
	static void expectStderr(const godot::String &p_line);
	static void expectError(const godot::String &p_text);
	static void allowError(const godot::String &p_text);

	// Prints the case's result line.
	void finish();

private:
	std::string caseName;
	godot::SceneTree *sceneTree;
	godot::ObjectID owner;
	godot::Node *stageNode = nullptr;
	int failures = 0;
	std::string firstFailure;
	std::string skipped;
};

using CaseFunction = Task (*)(Case &);

struct CaseEntry {
	const char *name;
	CaseFunction run;
};

std::string text(const godot::Variant &p_value);

} // namespace quillmoor::native
