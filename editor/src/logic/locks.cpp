#include "logic/locks.hpp"

#include <algorithm>

namespace sorto::editor {

std::size_t locked_notes(const Phrase& phrase) {
  return static_cast<std::size_t>(
      std::count_if(phrase.notes.begin(), phrase.notes.end(),
                    [](const Note& note) { return note.locked || note.pitch_locked || note.rhythm_locked; }));
}

void toggle_lock(Note& note, std::uint8_t lock_mode) {
  switch (lock_mode) {
    case 1:
      note.pitch_locked = !note.pitch_locked;
      break;
    case 2:
      note.rhythm_locked = !note.rhythm_locked;
      break;
    default:
      note.locked = !note.locked;
      break;
  }
}

}  // namespace sorto::editor
