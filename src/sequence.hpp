// A background job written as a C++20 coroutine that waits on engine signals without holding
// a thread: each wait hands the suspended frame to a custom callable connected to the signal.
//
// The frame has no other owner. It frees itself when the routine returns; a wait that can never
// end (its emitter freed first) frees it when the engine deletes the callable. So a routine must
// hold nothing across a wait that it would need to release itself.
//
// The callable belongs to no object, as a script's await belongs to its own function state: the
// wait is no connection of the routine's owner, so it shows nowhere among that object's incoming
// connections, where a helper that disconnects or calls everything listed would end or hurry it.
// The routine outlives its owner instead and must ask, after each wait, whether the owner lives.
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace quillmoor {

// The return type of a routine: it starts at once, runs to its first wait, and nobody awaits it.
struct Sequence {
	struct promise_type {
		Sequence get_return_object() noexcept { return {}; }
		std::suspend_never initial_suspend() noexcept { return {}; }
		std::suspend_never final_suspend() noexcept { return {}; }
		void return_void() noexcept {}
		void unhandled_exception() noexcept { std::terminate(); }
	};
};

// Resumes the suspended frame on its first call. Deleted uncalled, it destroys the frame instead.
class Resumption : public godot::CallableCustom {
	mutable std::coroutine_handle<> suspended;

	static bool sameResumption(const godot::CallableCustom *p_a, const godot::CallableCustom *p_b) {
		return p_a == p_b;
	}
	static bool resumptionBefore(const godot::CallableCustom *p_a, const godot::CallableCustom *p_b) {
		return p_a < p_b;
	}

public:
	explicit Resumption(std::coroutine_handle<> p_suspended) : suspended(p_suspended) {}
	Resumption(const Resumption &) = delete;
	Resumption &operator=(const Resumption &) = delete;
	~Resumption() override {
		if (suspended) {
			suspended.destroy();
		}
	}

	// Gives the frame back uncalled, for a wait that never got connected.
	void release() { suspended = {}; }

	uint32_t hash() const override { return uint32_t(reinterpret_cast<uintptr_t>(this) >> 4); }
	godot::String get_as_text() const override { return "Resumption"; }
	CompareEqualFunc get_compare_equal_func() const override { return &sameResumption; }
	CompareLessFunc get_compare_less_func() const override { return &resumptionBefore; }
	// No object: the engine's default validity check would then fail, so it is answered here.
	godot::ObjectID get_object() const override { return godot::ObjectID(); }
	bool is_valid() const override { return bool(suspended); }
	void call(const godot::Variant **, int, godot::Variant &r_return_value,
			GDExtensionCallError &r_call_error) const override {
		r_return_value = godot::Variant();
		r_call_error.error = GDEXTENSION_CALL_OK;
		if (std::coroutine_handle<> frame = std::exchange(suspended, {})) {
			frame.resume();
		}
	}
};

// `co_await NextEmission(...)` suspends until the emitter sends the signal once, and yields
// whether it did: a wait with no emitter, or whose connection the engine refuses, does not
// suspend and yields false.
class NextEmission {
	godot::Ref<godot::RefCounted> emitter;
	godot::StringName signal;
	bool waited = false;

public:
	NextEmission(godot::Ref<godot::RefCounted> p_emitter, const godot::StringName &p_signal) :
			emitter(p_emitter), signal(p_signal) {}

	bool hasEmitter() const { return emitter.is_valid(); }

	bool await_ready() const noexcept { return emitter.is_null(); }
	bool await_suspend(std::coroutine_handle<> p_frame) {
		// The suspended frame must not keep the emitter alive: the emitter owns the frame now.
		godot::Ref<godot::RefCounted> source = emitter;
		emitter.unref();
		Resumption *resumption = memnew(Resumption(p_frame));
		const godot::Callable wake(resumption);
		if (source->connect(signal, wake, godot::Object::CONNECT_ONE_SHOT) != godot::OK) {
			resumption->release();
			return false;
		}
		waited = true;
		// From here the frame may already be gone (source freed with these locals): touch nothing.
		return true;
	}
	bool await_resume() const noexcept { return waited; }
};

} // namespace quillmoor
