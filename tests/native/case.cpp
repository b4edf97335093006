/*
 * Drives test coroutines from the engine's main loop and reports each case as printed lines. A
 * wait connects a one-shot callable to the tree's process_frame signal, and the callable resumes
 * the suspended frame. Checks add to one failure count and keep the first message, from which
 * finish prints a single result line, so it has to follow the last check. The announcements of
 * expected output are printed at once and leave no state in the case.
 */
#include "case.hpp"

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/script.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

using namespace godot;

namespace quillmoor::native {

namespace {

// Resumes a waiting coroutine once. The waiting frame belongs to its task, not to this.
class FrameResumption : public CallableCustom {
	// Mutable because the engine calls through a const method, which has to clear the handle.
	mutable std::coroutine_handle<> waiting;
	ObjectID owner;

	static bool same(const CallableCustom *p_a, const CallableCustom *p_b) { return p_a == p_b; }
	static bool before(const CallableCustom *p_a, const CallableCustom *p_b) { return p_a < p_b; }

public:
	FrameResumption(std::coroutine_handle<> p_waiting, ObjectID p_owner) : waiting(p_waiting), owner(p_owner) {}

	// Equality is identity, so the address serves as the hash; the shift drops low bits that
	// alignment tends to make equal.
	uint32_t hash() const override { return uint32_t(reinterpret_cast<uintptr_t>(this) >> 4); }
	String get_as_text() const override { return "FrameResumption"; }
	CompareEqualFunc get_compare_equal_func() const override { return &same; }
	CompareLessFunc get_compare_less_func() const override { return &before; }
	// The default validity check looks this object up, which is what stops the call once the owner
	// is freed.
	ObjectID get_object() const override { return owner; }
	void call(const Variant **, int, Variant &r_return_value, GDExtensionCallError &r_call_error) const override {
		r_return_value = Variant();
		r_call_error.error = GDEXTENSION_CALL_OK;
		// Cleared before resuming, so a further call finds no handle and does nothing.
		if (std::coroutine_handle<> frame = std::exchange(waiting, {})) {
			frame.resume();
		}
	}
};

} // namespace

void NextFrame::await_suspend(std::coroutine_handle<> p_waiting) {
	// Made at the first wait and not at library load, when the engine's interface is not yet there
	// to create a StringName.
	static const StringName processFrame("process_frame");
	// A wait begun from within an emission is first called at the next one, so consecutive waits
	// take one frame each.
	tree->connect(processFrame, Callable(memnew(FrameResumption(p_waiting, owner))), Object::CONNECT_ONE_SHOT);
}

// The owner must already be inside the tree, as its tree is used at once to reach the root.
Case::Case(std::string p_name, Node *p_owner) :
		caseName(std::move(p_name)), sceneTree(p_owner->get_tree()), owner(p_owner->get_instance_id()) {
	stageNode = memnew(Node);
	stageNode->set_name("Case");
	sceneTree->get_root()->add_child(stageNode);
}

Case::~Case() {
	if (ObjectDB::get_instance(uint64_t(stageNode->get_instance_id())) != nullptr) {
		memdelete(stageNode);
	}
}

// Only the first message is kept; later failures just raise the count. The result is returned so
// that a caller can stop, as scriptInstance does.
bool Case::check(bool p_passed, const std::string &p_what) {
	if (!p_passed) {
		failures++;
		if (firstFailure.empty()) {
			firstFailure = p_what;
		}
	}
	return p_passed;
}

bool Case::checkEqual(const Variant &p_got, const Variant &p_want, const std::string &p_what) {
	const bool same = p_got.get_type() == p_want.get_type() && p_got == p_want;
	return check(same, p_what + ": got " + text(p_got) + ", expected " + text(p_want));
}

void Case::skip(const std::string &p_why) {
	// This does not end the case, which has to return by itself. An empty reason counts as not
	// skipped.
	skipped = p_why;
}

bool Case::sanitizersOn() {
	return OS::get_singleton()->get_environment("QUILLMOOR_LANE_SANITIZERS") == "1";
}

Task Case::frames(int p_count) {
	// With a count of zero or less the task finishes without waiting.
	for (int i = 0; i < p_count; i++) {
		co_await NextFrame(sceneTree, owner);
	}
}

Variant Case::scriptInstance(const char *p_source) {
	Ref<Script> script = ClassDBSingleton::get_singleton()->instantiate("GDScript");
	if (!check(script.is_valid(), "a GDScript is made")) {
		return Variant();
	}
	script->set_source_code(p_source);
	// Both sides are cast to the same integer type, since checkEqual fails on differing Variant
	// types.
	if (!checkEqual(int64_t(script->reload(false)), int64_t(OK), "the script compiles")) {
		return Variant();
	}
	return script->call("new");
}

void Case::expectStdout(const String &p_line) {
	UtilityFunctions::print("expect-stdout ", p_line);
}

void Case::expectStderr(const String &p_line) {
	UtilityFunctions::print("expect-stderr ", p_line);
}

void Case::expectError(const String &p_text) {
	UtilityFunctions::print("expect-error ", p_text);
}

void Case::allowError(const String &p_text) {
	UtilityFunctions::print("allow-error ", p_text);
}

void Case::finish() {
	const String name(caseName.c_str());
	// A failure outranks a skip: a case that failed a check before skipping is still reported as
	// not ok.
	if (!skipped.empty() && failures == 0) {
		UtilityFunctions::print("skip ", name, " - ", String(skipped.c_str()));
		return;
	}
	if (failures == 0) {
		UtilityFunctions::print("ok ", name);
		return;
	}
	String why(firstFailure.c_str());
	// Three failures give the first message followed by (and 2 more).
	if (failures > 1) {
		why += " (and " + String::num_int64(failures - 1) + " more)";
	}
	UtilityFunctions::print("not ok ", name, " - ", why);
}

std::string text(const Variant &p_value) {
	String shown = p_value.stringify();
	// Quotes make an empty or blank string visible: an empty String shows as String("").
	if (p_value.get_type() == Variant::STRING || p_value.get_type() == Variant::STRING_NAME) {
		shown = "\"" + shown + "\"";
	}
	return std::string(Variant::get_type_name(p_value.get_type()).utf8().get_data()) + "(" + shown.utf8().get_data() +
		   ")";
}

} // namespace quillmoor::native
