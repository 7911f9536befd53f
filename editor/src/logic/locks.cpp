/*
 * Counts a phrase's notes that carry any of the three lock flags, and flips the one flag a lock
 * mode names on a note.
 */
#include "logic/locks.hpp"

#include <algorithm>

namespace sorto::editor {

std::size_t locked_notes(const Phrase& phrase) {
  return static_cast<std::size_t>(
      std::count_if(phrase.notes.begin(), phrase.notes.end(),
                    [](const Note& note) { return note.locked || note.pitch_locked || note.rhythm_locked; }));
}

// Each mode flips only its own flag, so one note can hold several locks at once.
void toggle_lock(Note& note, LockMode lock_mode) {
  switch (lock_mode) {
    case LockMode::WholeNote:
      note.locked = !note.locked;
      break;
    case LockMode::Pitch:
      note.pitch_locked = !note.pitch_locked;
      break;
    case LockMode::Rhythm:
      note.rhythm_locked = !note.rhythm_locked;
      break;
  }
}

}  // namespace sorto::editor
