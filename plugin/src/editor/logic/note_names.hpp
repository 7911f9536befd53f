#pragma once

#include <cstdint>
#include <string>

namespace sorto::editor {

inline constexpr int MAX_PITCH = 127;  // the highest MIDI note number

// A MIDI pitch as its key name and octave: 60 is "C4", 61 "C♯4", 0 "C-1".
std::string note_name(std::uint8_t pitch);

}  // namespace sorto::editor
