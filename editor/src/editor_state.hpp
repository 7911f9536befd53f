#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "logic/locks.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/story.hpp"

namespace sorto::editor {

inline constexpr std::size_t UNDO_LIMIT = 32;
inline constexpr std::string_view WELCOME_STATUS = "Import a MIDI motif, or load the demo to explore.";

// What the inspector shows; ids, never indices, so moves and removals cannot point it elsewhere.
struct NoSelection {
  bool operator==(const NoSelection&) const = default;
};
struct BlockSelection {
  std::uint64_t id = 0;
  bool operator==(const BlockSelection&) const = default;
};
struct MotifSelection {
  std::uint64_t id = 0;
  bool operator==(const MotifSelection&) const = default;
};
using Selection = std::variant<NoSelection, BlockSelection, MotifSelection>;

// A read MIDI file waiting for the user's track choice: its tempo, meter and note tracks.
using PendingImport = MidiFile;

enum class BottomTab : std::uint8_t { Generation, Harmony, SoundRoles };

// Everything the editor remembers between frames while its window is open.
struct EditorState {
  std::optional<PendingImport> pending_import;
  std::size_t chosen_track = 0;
  bool harmony_import = false;
  Selection selection = NoSelection{};
  std::string status{WELCOME_STATUS};
  bool status_is_error = false;
  std::vector<Current> undo;  // oldest first
  std::vector<Current> redo;  // most recent last
  BottomTab bottom_tab = BottomTab::Generation;
  Template template_choice = Template::StoryArc;
  LockMode lock_mode = LockMode::WholeNote;
  std::size_t record_length = 0;  // index into the recording lengths: until stopped
  std::size_t record_grid = 0;    // index into the recording grids: sixteenths
  std::string import_path;
  std::string export_path;
  std::string session_path;
  bool welcomed = false;
  bool coalescing = false;
  bool drag_gesture = false;  // a press became a drag out of the window, until its release

  void set_status(std::string_view text) {
    status = text;
    status_is_error = false;
  }
  void set_error(std::string_view message) {
    status = message;
    status_is_error = true;
  }
};

// Appends a session to the undo list, drops the oldest beyond the limit and empties redo.
void push_undo(EditorState& state, Current session);

}  // namespace sorto::editor
