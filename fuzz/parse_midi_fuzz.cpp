/*
 * Feeds arbitrary bytes to parse_midi_file and, whenever it accepts them, checks the promises an
 * accepted file makes, aborting on the first one broken. Rejected input is not examined, so only
 * crashes or broken promises count as findings.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sorto/midi/reader.hpp"
#include "sorto/text.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// What every accepted file promises its callers.
void check(const sorto::MidiFile& file) {
  // Track lengths must be whole bars of the file's meter, or of a whole note when the file gave no
  // time signature.
  const sorto::Tick bar = file.meter ? sorto::bar_ticks(*file.meter) : sorto::TICKS_PER_WHOLE_NOTE;
  require(!file.tracks.empty() && file.tracks.size() <= sorto::MAX_MIDI_TRACKS);
  for (const sorto::MidiTrack& track : file.tracks) {
    require(!track.notes.empty() && track.notes.size() <= sorto::MAX_MIDI_TRACK_NOTES);
    require(sorto::count_scalars(track.name) <= sorto::MAX_MIDI_TRACK_NAME);
    require(track.length % bar == 0);
    require(track.warnings.size() <= 1);
    for (std::size_t i = 0; i < track.notes.size(); ++i) {
      const sorto::Note& note = track.notes[i];
      require(note.duration > 0 && note.velocity > 0 && note.velocity < 128 && note.pitch < 128);
      // Widened to 64 bits so that a start near the Tick maximum plus its duration cannot wrap and
      // pass the check.
      require(std::uint64_t{note.start} + note.duration <= track.length);
      if (i > 0) {
        const sorto::Note& before = track.notes[i - 1];
        // Equal start and pitch is allowed, since notes may overlap.
        require(before.start < note.start || (before.start == note.start && before.pitch <= note.pitch));
      }
    }
    require(!track.channels.empty());
    for (std::size_t i = 0; i < track.channels.size(); ++i) {
      // Strictly ascending, which also rules out duplicate channels.
      require(track.channels[i] < 16 && (i == 0 || track.channels[i - 1] < track.channels[i]));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = sorto::parse_midi_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.ok()) check(*result);
  return 0;
}
