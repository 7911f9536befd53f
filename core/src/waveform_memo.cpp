// Runs on the audio thread, except prepare (activation): no allocation, lock or wait.
#include "sorto/waveform_memo.hpp"

namespace sorto {

void WaveformMemo::prepare() {
  // Filled now, so no page of it is first touched on the audio thread.
  values_.assign(CAPACITY, 0.0);
  slots_ = {};
  slot_of_key_.fill(NO_SLOT);
  claims_ = 0;
}

std::int16_t WaveformMemo::claim(int role, std::uint8_t pitch, std::int16_t busy) {
  if (values_.empty()) return NO_SLOT;
  const auto key = static_cast<std::int16_t>((role == 0 ? 0 : 128) + pitch);
  ++claims_;
  std::int16_t& slot = slot_of_key_[static_cast<std::size_t>(key)];
  if (slot == NO_SLOT) {
    // A free slot has the oldest claim of all, 0.
    std::size_t oldest = SLOTS;
    for (std::size_t index = 0; index < SLOTS; ++index) {
      if (static_cast<std::int16_t>(index) == busy) continue;
      if (oldest == SLOTS || slots_[index].last_claim < slots_[oldest].last_claim) oldest = index;
    }
    Slot& taken = slots_[oldest];
    if (taken.key >= 0) slot_of_key_[static_cast<std::size_t>(taken.key)] = NO_SLOT;
    taken = Slot{0, 0, key};
    slot = static_cast<std::int16_t>(oldest);
  }
  slots_[static_cast<std::size_t>(slot)].last_claim = claims_;
  return slot;
}

}  // namespace sorto
