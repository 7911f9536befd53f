/*
 * Holds parameter state shared between threads in atomics, so reads and writes need no lock: the
 * session-revision value, a pending announcement of it, and the editor window size packed into one
 * 64-bit word. Advancing the revision also leaves an announcement, which take_announcement hands
 * out once; restoring sets the value without announcing.
 */
#include "sorto/plugin/parameters.hpp"

#include <algorithm>

namespace sorto {

EditorWindowState clamp_editor_window(EditorWindowState state) {
  return EditorWindowState{std::clamp(state.width, MIN_EDITOR_WIDTH, MAX_EDITOR_WIDTH),
                           std::clamp(state.height, MIN_EDITOR_HEIGHT, MAX_EDITOR_HEIGHT)};
}

void PluginParameters::restore_revision_parameter(std::uint32_t value) {
  revision_parameter_.store(value, std::memory_order_release);
}

std::uint32_t PluginParameters::advance_revision_parameter() {
  std::uint32_t current = revision_parameter_.load(std::memory_order_acquire);
  std::uint32_t next = next_revision_parameter(current);
  // On failure current is reloaded with another thread's value, so next is recomputed from it
  // before retrying.
  while (!revision_parameter_.compare_exchange_weak(current, next, std::memory_order_acq_rel)) {
    next = next_revision_parameter(current);
  }
  announced_.store(next, std::memory_order_release);
  return next;
}

std::optional<std::uint32_t> PluginParameters::take_announcement() {
  // Exchanging empties the slot, so each announcement is taken at most once.
  const std::int64_t value = announced_.exchange(NOTHING_ANNOUNCED, std::memory_order_acq_rel);
  if (value == NOTHING_ANNOUNCED) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

EditorWindowState PluginParameters::editor_window() const {
  const std::uint64_t word = editor_window_.load(std::memory_order_acquire);
  // Width sits in the upper 32 bits and height in the lower: a word of 800 << 32 | 600 gives 800
  // by 600.
  return EditorWindowState{static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
}

void PluginParameters::set_editor_window(EditorWindowState state) {
  editor_window_.store(pack(state), std::memory_order_release);
}

}  // namespace sorto
