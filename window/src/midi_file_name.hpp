#pragma once

#include <string_view>

namespace sorto::window {

// Whether a dropped file's name says MIDI: ".mid" or ".midi" in any case. What the file holds is
// for the importer to judge.
bool is_midi_file_name(std::string_view path);

}  // namespace sorto::window
