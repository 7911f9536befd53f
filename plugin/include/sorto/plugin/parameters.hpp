#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sorto/app/editor_size.hpp"

namespace sorto {

inline constexpr std::string_view SESSION_REVISION_KEY = "session-revision";
inline constexpr const char* SESSION_REVISION_NAME = "Session revision";
inline constexpr std::uint32_t SESSION_REVISION_ID = 0;
inline constexpr std::uint32_t SESSION_REVISION_MAX = 1000000;

// A resize counts as over, and the host's project as changed, once the size stayed put this long.
inline constexpr std::uint32_t EDITOR_RESIZE_SETTLE_MS = 400;

struct EditorWindowState {
  std::uint32_t width = DEFAULT_EDITOR_WIDTH;
  std::uint32_t height = DEFAULT_EDITOR_HEIGHT;

  bool operator==(const EditorWindowState&) const = default;
};

// The size brought into the editor's range, for sizes from a damaged project as well.
EditorWindowState clamp_editor_window(EditorWindowState state);

// The value after `value` in the parameter's cycle 0, 1, ..., 1000000, 0.
constexpr std::uint32_t next_revision_parameter(std::uint32_t value) {
  return value >= SESSION_REVISION_MAX ? 0 : value + 1;
}

// The plug-in's parameter set: the session-revision parameter and the persisted editor window
// state. The host's main thread, the editor and the audio thread all touch it, so every member
// is a single atomic word.
class PluginParameters {
 public:
  std::uint32_t revision_parameter() const { return revision_parameter_.load(std::memory_order_acquire); }
  // A value restored from the host's state; the host knows it already, so nothing is announced.
  void restore_revision_parameter(std::uint32_t value);
  // Advances the parameter and leaves the new value for the host to collect as one gesture.
  std::uint32_t advance_revision_parameter();
  // The announced value not yet handed to the host, taken at most once (process or flush).
  std::optional<std::uint32_t> take_announcement();

  EditorWindowState editor_window() const;
  void set_editor_window(EditorWindowState state);

 private:
  static constexpr std::int64_t NOTHING_ANNOUNCED = -1;
  static constexpr std::uint64_t pack(EditorWindowState state) {
    return (static_cast<std::uint64_t>(state.width) << 32) | state.height;
  }

  std::atomic<std::uint32_t> revision_parameter_{0};
  std::atomic<std::int64_t> announced_{NOTHING_ANNOUNCED};
  // Width and height in one word, so a reader never sees half of a resize.
  std::atomic<std::uint64_t> editor_window_{pack(EditorWindowState{})};

  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

}  // namespace sorto
