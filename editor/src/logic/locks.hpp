#pragma once

#include <cstddef>
#include <cstdint>

#include "sorto/phrase.hpp"

namespace sorto::editor {

// The notes of a motif: how many carry any lock.
std::size_t locked_notes(const Phrase& phrase);
// Which flag a click in the motif roll toggles.
enum class LockMode : std::uint8_t { WholeNote, Pitch, Rhythm };

// Toggles the lock flag `lock_mode` chooses on a note.
void toggle_lock(Note& note, LockMode lock_mode);

}  // namespace sorto::editor
