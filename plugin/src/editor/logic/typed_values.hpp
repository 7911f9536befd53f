#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorto::editor {

// Reading the text typed into a drag value or a slider. A number may come with the words the
// widget shows around it ("Seed 42", "120 BPM", "50%"; `format` is the widget's printf format)
// and with a decimal point or comma. The value is held inside [min, max]; whole-number fields
// round to the nearest whole number. None when the text is no number.
std::optional<int> read_typed(std::string_view text, std::string_view format, int min, int max);
std::optional<double> read_typed(std::string_view text, std::string_view format, double min, double max);
// Every 64-bit value is read exactly.
std::optional<std::uint64_t> read_typed(std::string_view text, std::string_view format, std::uint64_t min,
                                        std::uint64_t max);

// A pitch typed as a note name as the register shows it ("E5", "C♯4", "C#4", "B♭3", "Bb3",
// "c-1") or as a MIDI note number, held inside 0..127.
std::optional<int> read_typed_pitch(std::string_view text);

}  // namespace sorto::editor
