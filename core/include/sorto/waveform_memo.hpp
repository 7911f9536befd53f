// Audio thread, except prepare (activation): the player claims and reads slots there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorto {

// A voice's waveform depends only on its role, its pitch and the number of samples since its
// note began: every note starts its phase at 0 and steps it by the same amount at a given sample
// rate. The memo keeps the first samples of each role and pitch once they have been worked out,
// so the next note of that pitch reads the very same doubles back instead of computing sines
// again. A looping storyboard plays few pitches many times.
class WaveformMemo {
 public:
  static constexpr std::size_t SLOTS = 32;
  // Doubles in all slots together: 4 MiB, so each slot holds about a third of a second at 48 kHz.
  static constexpr std::size_t CAPACITY = std::size_t{1} << 19;
  static constexpr std::int16_t NO_SLOT = -1;

  // Allocates the slots (main thread) and forgets what they held: the values belong to one rate.
  void prepare();
  // The slot of the note `pitch` of `role` just begun: its own if it has one, else one taken
  // from the longest unused role and pitch, never `busy` (the other voice's). NO_SLOT when the
  // memo was not prepared.
  std::int16_t claim(int role, std::uint8_t pitch, std::int16_t busy);

  // The value kept for sample `age` of `slot`, or null.
  const double* find(std::int16_t slot, std::uint64_t age) const {
    if (slot < 0) return nullptr;
    const Slot& kept = slots_[static_cast<std::size_t>(slot)];
    return age < kept.filled ? &values_[static_cast<std::size_t>(slot) * SLOT_LENGTH + age] : nullptr;
  }
  // Keeps `value` as sample `age` of `slot` when it is the next one the slot has room for.
  void remember(std::int16_t slot, std::uint64_t age, double value) {
    if (slot < 0) return;
    Slot& kept = slots_[static_cast<std::size_t>(slot)];
    if (age != kept.filled || kept.filled >= SLOT_LENGTH) return;
    values_[static_cast<std::size_t>(slot) * SLOT_LENGTH + age] = value;
    ++kept.filled;
  }

 private:
  static constexpr std::size_t SLOT_LENGTH = CAPACITY / SLOTS;
  static constexpr std::size_t KEYS = 2 * 128;
  struct Slot {
    std::uint64_t filled = 0;
    std::uint64_t last_claim = 0;  // when a note last began in it; 0 for a free slot
    std::int16_t key = -1;
  };

  std::vector<double> values_;
  std::array<Slot, SLOTS> slots_{};
  std::array<std::int16_t, KEYS> slot_of_key_{};
  std::uint64_t claims_ = 0;
};

}  // namespace sorto
