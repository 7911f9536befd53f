#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sorto/performance.hpp"
#include "sorto/player.hpp"

namespace sorto {

// What the editor publishes to the audio thread: a clip and the playback generation it was
// compiled for.
struct ClipPackage {
  std::uint64_t generation = 0;
  PerformanceClip clip{};
  SwitchMode mode = SwitchMode::Immediate;
};

// A lock-free queue of at most two clip packages between one producer (the editor, on the host's main thread)
// and one consumer (the audio thread). A push never fails: when two packages wait, the older one is
// discarded. Neither side allocates, locks or waits; the slot storage is allocated once here.
//
// Four slots and one atomic word. The word holds the queue (up to two slot indices, oldest
// first) and the slot the consumer is reading, if any. Every slot is therefore in exactly one
// of four states: queued, being read, being written by the producer, or free. The producer
// fills a slot that is neither queued nor being read, so nobody else looks at it, and then
// appends it to the queue with a compare-and-swap, dropping the oldest entry in the same swap
// when the queue is full. The consumer claims the oldest entry with a compare-and-swap that
// moves it from the queue to "being read", so the producer can no longer drop or refill it,
// copies it out (or lets the caller read it in place) and then marks itself idle. Two queued,
// one being read and one being written is four slots, so the producer always finds a free
// one. A failed swap on either side means the other side changed the word, which is progress.
//
// Ordering: the producer's swap releases the slot contents and the consumer's claim acquires
// them; the consumer's "idle" store releases its reads and the producer's loads acquire that
// before it refills the slot. All writes to the word are read-modify-writes, so each of them
// continues the release sequences of the earlier ones.
class ClipMailbox {
 public:
  ClipMailbox();
  ClipMailbox(const ClipMailbox&) = delete;
  ClipMailbox& operator=(const ClipMailbox&) = delete;

  // Producer side; one thread at a time (checked: a second concurrent producer aborts).
  void push(const ClipPackage& package);

  // Consumer side. Hands the oldest package to `visit` while the slot is held, so the caller
  // copies it straight to where it belongs. Returns false, without calling `visit`, when empty.
  template <class Visit>
  bool pop_with(Visit&& visit) {
    const int slot = claim_oldest();
    if (slot < 0) return false;
    visit(static_cast<const ClipPackage&>(slots_[static_cast<std::size_t>(slot)]));
    release_claim();
    return true;
  }
  bool pop(ClipPackage& out) {
    return pop_with([&out](const ClipPackage& package) { out = package; });
  }

  bool empty() const;

 private:
  static constexpr std::size_t SLOTS = 4;

  int claim_oldest();
  void release_claim();

  std::unique_ptr<ClipPackage[]> slots_;
  std::atomic<std::uint32_t> state_;
  std::atomic<bool> producing_{false};

  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

}  // namespace sorto
