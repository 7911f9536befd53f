#pragma once

#include <cstdint>
#include <string>

#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto {

inline constexpr std::uint16_t MIDI_EXPORT_DIVISION = TICKS_PER_QUARTER_NOTE;

// The timeline as a format-1 Standard MIDI File at 960 ticks per quarter: a conductor
// track, then one track per sound role that plays, holding exactly the events the
// performance compiler schedules (compensated when the settings ask for it).
// Returns the file's bytes, or the meter's or the compiler's message.
Result<std::string> write_midi_file(const Phrase& timeline, const PerformanceSettings& settings, double tempo,
                                    std::uint8_t beats, std::uint8_t unit);

}  // namespace sorto
