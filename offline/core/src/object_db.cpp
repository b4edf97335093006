// The object database: every object's id, and the lookup from an id back to the object.
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/object.hpp>

#include <core/object_db.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace godot {

namespace {

// Objects live in slots, as in the engine: an id is a validator, growing with every object
// made, above the slot's index, so a lookup is one array access and a freed id never matches.
// Slots sit in chunks that never move, so a lookup reads them without the lock that adding
// and removing take: it checks the validator before and after reading the object, so a slot
// freed or reused meanwhile reads as gone.
constexpr int slot_bits = 24;
constexpr uint64_t slot_mask = (uint64_t(1) << slot_bits) - 1;
constexpr int chunk_bits = 12;
constexpr size_t chunk_size = size_t(1) << chunk_bits;
constexpr size_t max_chunks = size_t(1) << (slot_bits - chunk_bits);

struct Slot {
	std::atomic<uint64_t> validator { 0 };
	std::atomic<Object *> object { nullptr };
};

struct Chunk {
	Slot slots[chunk_size];
};

struct Registry {
	std::atomic<Chunk *> chunks[max_chunks] = {};
	std::mutex mutex; // adding and removing
	uint32_t slots_used = 0;
	std::vector<uint32_t> free_slots;
	uint64_t next_validator = 1;
	int64_t live = 0;
};

Registry &registry() {
	static Registry *instance = new Registry();
	return *instance;
}

Slot &slot_at(Registry &r_registry, uint32_t p_slot) {
	return r_registry.chunks[p_slot >> chunk_bits].load(std::memory_order_relaxed)->slots[p_slot & (chunk_size - 1)];
}

} // namespace

uint64_t offline_detail::add_object(Object *p_object) {
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	uint32_t slot;
	if (r.free_slots.empty()) {
		CRASH_COND_MSG(r.slots_used > slot_mask, "More objects alive than the object database holds.");
		slot = r.slots_used++;
		std::atomic<Chunk *> &chunk = r.chunks[slot >> chunk_bits];
		if (!chunk.load(std::memory_order_relaxed)) {
			chunk.store(new Chunk(), std::memory_order_release);
		}
	} else {
		slot = r.free_slots.back();
		r.free_slots.pop_back();
	}
	const uint64_t validator = r.next_validator++;
	Slot &s = slot_at(r, slot);
	s.object.store(p_object, std::memory_order_relaxed);
	s.validator.store(validator, std::memory_order_release);
	r.live++;
	return (validator << slot_bits) | slot;
}

void offline_detail::remove_object(uint64_t p_id) {
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	const uint32_t slot = uint32_t(p_id & slot_mask);
	Slot &s = slot_at(r, slot);
	s.validator.store(0, std::memory_order_release);
	s.object.store(nullptr, std::memory_order_relaxed);
	r.free_slots.push_back(slot);
	r.live--;
}

int64_t offline_detail::live_object_count() {
	Registry &r = registry();
	std::lock_guard<std::mutex> lock(r.mutex);
	return r.live;
}

Object *ObjectDB::get_instance(uint64_t p_object_id) {
	if (p_object_id == 0) {
		return nullptr;
	}
	const uint64_t slot = p_object_id & slot_mask;
	const uint64_t validator = p_object_id >> slot_bits;
	const Chunk *chunk = registry().chunks[slot >> chunk_bits].load(std::memory_order_acquire);
	if (!chunk) {
		return nullptr;
	}
	const Slot &s = chunk->slots[slot & (chunk_size - 1)];
	if (s.validator.load(std::memory_order_acquire) != validator) {
		return nullptr;
	}
	Object *object = s.object.load(std::memory_order_acquire);
	return s.validator.load(std::memory_order_acquire) == validator ? object : nullptr;
}

} // namespace godot
