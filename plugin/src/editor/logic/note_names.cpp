/*
 * Names a MIDI pitch by key and octave, the octave being pitch / 12 − 1.
 */
#include "editor/logic/note_names.hpp"

#include "sorto/phrase.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {

std::string note_name(std::uint8_t pitch) {
  const int octave = pitch / 12 - 1;
  return fill("{}{}", KEY_NAMES[pitch % 12], octave);
}

}  // namespace sorto::editor
