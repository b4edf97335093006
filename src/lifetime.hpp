// Whether an instance of the library's own classes still exists, known without asking the engine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillmoor {

// The engine's own check of an instance id takes a lock and reads the engine's table of every
// object, most often a cache miss in a crowd; a worker makes it for each neighbour on each tick.
// An instance that holds a Lifetime is known to exist until its destructor has run. The engine
// runs that destructor only while it frees the object, after the last notification and signal
// of the object's way out and before the id stops naming it, with no code of the library's in
// between: so a ticket ends exactly when the id check would start to fail, as the library sees it.
//
// Instances may be made on any thread (a scene instantiated by a loader thread, say), so slots
// are taken and given back under a lock; reads take none, and the slots never move.
class Lifetime {
public:
	class Ticket {
		uint32_t slot = 0;
		uint32_t generation = 0; // 0: no ticket

		friend class Lifetime;

	public:
		Ticket() = default;
		// Whether this is a ticket of an instance at all.
		bool valid() const { return generation != 0; }
		// Whether the instance it was taken from has not been destroyed yet.
		bool alive() const { return valid() && Lifetime::generationOf(slot) == generation; }
	};

	Lifetime() : own(begin()) {}
	~Lifetime() { end(own); }
	Lifetime(const Lifetime &) = delete;
	Lifetime &operator=(const Lifetime &) = delete;

	Ticket ticket() const { return own; }

private:
	static constexpr uint32_t slotsPerBlock = 4096;
	static constexpr uint32_t blocks = 4096;

	// The blocks of generations, read on every check: constant-initialized, with nothing to
	// destroy, so a read needs no guard and still works while the library's statics go.
	static inline std::array<std::atomic<std::atomic<uint32_t> *>, blocks> generations {};

	struct Registry {
		std::mutex lock;
		std::vector<uint32_t> freeSlots;
		uint32_t slotsUsed = 0;
	};

	// Made on first use and never destroyed with the other statics, for the same reason; the
	// tables below give it back.
	static Registry &registry() {
		static Registry *instance = new Registry;
		return *instance;
	}

	// Gives the blocks and the registry back when the library is unloaded and its statics go: by
	// then the engine has freed every instance of the library's classes, and no ticket is asked
	// again. Kept until then, they are what a hot reload would otherwise leave behind each time.
	struct Tables {
		~Tables() {
			for (std::atomic<std::atomic<uint32_t> *> &block : generations) {
				delete[] block.exchange(nullptr);
			}
			delete &registry();
		}
	};
	static inline Tables tables;

	static uint32_t generationOf(uint32_t p_slot) {
		const std::atomic<uint32_t> *block = generations[p_slot / slotsPerBlock].load(std::memory_order_acquire);
		return block[p_slot % slotsPerBlock].load(std::memory_order_relaxed);
	}

	// A slot keeps counting its generations, so a ticket of a destroyed instance never matches
	// the instance that takes the slot next. With every slot in use no ticket is given: such an
	// instance is only ever checked by its id.
	static Ticket begin() {
		Registry &r = registry();
		std::lock_guard guard(r.lock);
		Ticket ticket;
		if (!r.freeSlots.empty()) {
			ticket.slot = r.freeSlots.back();
			r.freeSlots.pop_back();
		} else if (r.slotsUsed < slotsPerBlock * blocks) {
			ticket.slot = r.slotsUsed++;
			std::atomic<std::atomic<uint32_t> *> &block = generations[ticket.slot / slotsPerBlock];
			if (block.load(std::memory_order_relaxed) == nullptr) {
				auto *fresh = new std::atomic<uint32_t>[slotsPerBlock];
				for (uint32_t i = 0; i < slotsPerBlock; i++) {
					fresh[i].store(1, std::memory_order_relaxed);
				}
				block.store(fresh, std::memory_order_release);
			}
		} else {
			return ticket;
		}
		ticket.generation = generationOf(ticket.slot);
		return ticket;
	}

	static void end(Ticket p_ticket) {
		if (!p_ticket.valid()) {
			return;
		}
		Registry &r = registry();
		std::lock_guard guard(r.lock);
		uint32_t next = p_ticket.generation + 1;
		if (next == 0) {
			next = 1;
		}
		generations[p_ticket.slot / slotsPerBlock].load(std::memory_order_relaxed)[p_ticket.slot % slotsPerBlock].store(
				next, std::memory_order_release);
		r.freeSlots.push_back(p_ticket.slot);
	}

	const Ticket own;
};

} // namespace quillmoor
