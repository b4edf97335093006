// The calls deferred to the end of the frame and the nodes queued to be freed; any thread may
// queue, the main loop runs them.
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <core/deferred_queues.hpp>

#include <deque>
#include <mutex>
#include <vector>

namespace godot {

namespace {

// One queued call in either of two forms: an object id with a method name, or a callable. A
// callable that is not null marks the second form. The arguments are held here by value until the
// flush.
struct DeferredCall {
	uint64_t object = 0;
	StringName method;
	Callable callable;
	std::vector<Variant> args;
};

// The mutex guards all three lists. Objects are held by id, so one that was freed while waiting is
// found missing and not touched.
struct DeferredQueue {
	std::mutex mutex;
	std::deque<DeferredCall> calls;
	std::vector<uint64_t> deletions;
	// Nodes that add_child() turned down because the tree would be too deep; the flush frees those
	// still without a parent.
	std::vector<uint64_t> refused_children;
};

DeferredQueue &deferred() {
	static DeferredQueue *instance = new DeferredQueue();
	return *instance;
}

// Holds the lock only while taking one call off the front. The call then runs unlocked and may
// defer more calls without deadlocking on the mutex.
bool pop_call(DeferredCall &r_call) {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	if (q.calls.empty()) {
		return false;
	}
	r_call = std::move(q.calls.front());
	q.calls.pop_front();
	return true;
}

} // namespace

namespace offline_detail {

void queue_deferred_call(uint64_t p_object, const StringName &p_method, std::vector<Variant> p_args) {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	q.calls.push_back(DeferredCall { p_object, p_method, Callable(), std::move(p_args) });
}

void queue_deferred_callable(const Callable &p_callable, std::vector<Variant> p_args) {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	q.calls.push_back(DeferredCall { 0, StringName(), p_callable, std::move(p_args) });
}

void flush_deferred_calls() {
	DeferredCall call;
	// The queue is checked again after each call, so calls deferred by a running call are run in
	// this same flush.
	while (pop_call(call)) {
		std::vector<const Variant *> args;
		for (const Variant &arg : call.args) {
			// These pointers lead into call.args, which stays unchanged until the next pop_call()
			// overwrites it.
			args.push_back(&arg);
		}
		GDExtensionCallError error {};
		if (!call.callable.is_null()) {
			if (call.callable.is_valid()) {
				Variant result;
				call.callable.callp(args.data(), int(args.size()), result, error);
			}
			continue;
		}
		// A call whose object was freed by the time of the flush is dropped.
		if (Object *target = ObjectDB::get_instance(call.object)) {
			target->callp(call.method, args.data(), int(args.size()), error);
		}
	}
}

size_t deferred_call_count() {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	return q.calls.size();
}

void clear_deferred_calls() {
	DeferredQueue &q = deferred();
	// Declared outside the locked block, so the calls are destroyed after the mutex is released; a
	// destructor that queues something would otherwise block on it.
	std::deque<DeferredCall> dropped;
	{
		std::lock_guard<std::mutex> lock(q.mutex);
		dropped.swap(q.calls);
	}
}

void queue_delete(uint64_t p_object) {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	q.deletions.push_back(p_object);
}

void queue_refused_child(uint64_t p_node) {
	DeferredQueue &q = deferred();
	std::lock_guard<std::mutex> lock(q.mutex);
	q.refused_children.push_back(p_node);
}

void flush_delete_queue() {
	// Both lists are taken over under one lock and worked through without it. Whatever a
	// destructor queues meanwhile waits for the next flush.
	std::vector<uint64_t> doomed;
	std::vector<uint64_t> refused;
	{
		DeferredQueue &q = deferred();
		std::lock_guard<std::mutex> lock(q.mutex);
		doomed.swap(q.deletions);
		refused.swap(q.refused_children);
	}
	for (uint64_t id : doomed) {
		// The lookup also covers an id queued twice and a child already freed along with its
		// parent: the second time it gives null.
		if (Object *object = ObjectDB::get_instance(id)) {
			memdelete(object);
		}
	}
	for (uint64_t id : refused) {
		Node *node = Object::cast_to<Node>(ObjectDB::get_instance(id));
		// A refused node that has since found a parent belongs to that parent and is spared.
		if (node && !node->get_parent()) {
			memdelete(node);
		}
	}
}

} // namespace offline_detail

} // namespace godot
