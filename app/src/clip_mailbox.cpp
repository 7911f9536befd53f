// The producer side runs on the host's main thread (the editor), the consumer side (claim_oldest,
// release_claim, empty) on the audio thread; neither allocates, locks or waits.
#include "sorto/app/clip_mailbox.hpp"

#include <cstdlib>

namespace sorto {
namespace {

// Layout of the state word: two queue entries of two bits each, a two-bit count and a three-bit
// reader field whose all-ones value means the consumer holds no slot.
constexpr std::uint32_t ENTRY_BITS = 2;
constexpr std::uint32_t ENTRY_MASK = 0b11;
constexpr std::uint32_t COUNT_SHIFT = 4;
constexpr std::uint32_t READER_SHIFT = 6;
constexpr std::uint32_t READER_MASK = 0b111;
constexpr std::uint32_t NO_READER = READER_MASK;

struct State {
  std::uint32_t entries[2] = {0, 0};
  std::uint32_t count = 0;
  std::uint32_t reader = NO_READER;

  static State decode(std::uint32_t word) {
    State state;
    state.entries[0] = word & ENTRY_MASK;
    state.entries[1] = (word >> ENTRY_BITS) & ENTRY_MASK;
    state.count = (word >> COUNT_SHIFT) & ENTRY_MASK;
    state.reader = (word >> READER_SHIFT) & READER_MASK;
    return state;
  }

  std::uint32_t encode() const {
    return entries[0] | (entries[1] << ENTRY_BITS) | (count << COUNT_SHIFT) | (reader << READER_SHIFT);
  }

  bool holds(std::uint32_t slot) const {
    if (reader == slot) return true;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (entries[i] == slot) return true;
    }
    return false;
  }
};

}  // namespace

ClipMailbox::ClipMailbox() : slots_(std::make_unique<ClipPackage[]>(SLOTS)), state_(State{}.encode()) {}

void ClipMailbox::push(const ClipPackage& package) {
  // Two producers could pick the same free slot; that would be a caller bug, and a loud one.
  if (producing_.exchange(true, std::memory_order_acquire)) std::abort();

  std::uint32_t word = state_.load(std::memory_order_acquire);
  std::uint32_t free_slot = 0;
  while (State::decode(word).holds(free_slot)) ++free_slot;
  // The consumer only ever moves queued slots to "being read" and back to free, so the slot
  // chosen here stays free while it is written and across failed swaps below.
  slots_[free_slot] = package;

  for (;;) {
    State next = State::decode(word);
    if (next.count == 2) {
      next.entries[0] = next.entries[1];
      next.count = 1;
    }
    next.entries[next.count] = free_slot;
    ++next.count;
    if (state_.compare_exchange_weak(word, next.encode(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      break;
    }
  }
  producing_.store(false, std::memory_order_release);
}

int ClipMailbox::claim_oldest() {
  std::uint32_t word = state_.load(std::memory_order_acquire);
  for (;;) {
    const State current = State::decode(word);
    if (current.count == 0) return -1;
    State next = current;
    next.reader = current.entries[0];
    next.entries[0] = current.entries[1];
    next.count = current.count - 1;
    if (state_.compare_exchange_weak(word, next.encode(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      return static_cast<int>(next.reader);
    }
  }
}

void ClipMailbox::release_claim() { state_.fetch_or(NO_READER << READER_SHIFT, std::memory_order_release); }

bool ClipMailbox::empty() const { return State::decode(state_.load(std::memory_order_acquire)).count == 0; }

}  // namespace sorto
