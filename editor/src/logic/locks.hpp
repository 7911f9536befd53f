#pragma once

#include <cstddef>
#include <cstdint>

#include "sorto/phrase.hpp"

namespace sorto::editor {

// The notes of a motif: how many carry any lock.
std::size_t locked_notes(const Phrase& phrase);
// Toggles the lock flag `lock_mode` chooses (0 whole note, 1 pitch, 2 rhythm) on a note.
void toggle_lock(Note& note, std::uint8_t lock_mode);

}  // namespace sorto::editor
