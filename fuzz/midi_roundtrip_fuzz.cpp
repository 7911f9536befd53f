/*
 * Fuzz target that reads the input as a MIDI file and takes its first track as a phrase. If the
 * phrase passes validation, it is written back out twice. A plain solo export with the default
 * performance must parse back with the same meter, length, track name, channel and notes. A shaped
 * export, with settings taken from the input's last byte, must either fail with one of two known
 * messages or parse back with the same total note count. Any broken expectation aborts, which the
 * fuzzer reports as a crash.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sorto/midi/reader.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/performance.hpp"

namespace {

// Aborts so that the fuzzer records the input as a failing case.
void require(bool condition) {
  if (!condition) std::abort();
}

// The three lock flags are cleared before comparing, so only the notes' other fields have to match
// after the round trip.
sorto::Note without_locks(sorto::Note note) {
  note.locked = note.pitch_locked = note.rhythm_locked = false;
  return note;
}

// Counts notes across all tracks, because the shaped check compares totals rather than any single
// track.
std::size_t note_count(const sorto::MidiFile& file) {
  std::size_t count = 0;
  for (const sorto::MidiTrack& track : file.tracks) count += track.notes.size();
  return count;
}

// Plain solo export: every note comes back exactly as it went out, in a bar-aligned track.
void check_plain(const sorto::Phrase& phrase, double tempo, sorto::Meter meter) {
  // The default performance gives the plain export that is compared note for note.
  const auto bytes =
      sorto::write_midi_file(phrase, sorto::default_performance(), tempo, meter.beats, meter.unit);
  require(bytes.ok());
  const auto again = sorto::parse_midi_file(*bytes);
  require(again.ok());
  require(again->meter == meter);
  require(again->tracks.size() == 1);
  const sorto::MidiTrack& track = again->tracks[0];
  // A solo export is expected as a single track named for the primary role on channel index 0.
  require(track.name == "Primary (channel 1)");
  require(track.length == phrase.length);
  require(track.channels == std::vector<std::uint8_t>{0});
  require(track.notes.size() == phrase.notes.size());
  for (std::size_t i = 0; i < phrase.notes.size(); ++i)
    require(track.notes[i] == without_locks(phrase.notes[i]));
}

// Two roles with compensation and curves: whatever compiles must be written as a file that
// reads back with one note per timeline note.
void check_shaped(const sorto::Phrase& phrase, double tempo, sorto::Meter meter, std::uint8_t knob) {
  sorto::PerformanceSettings settings = sorto::default_performance();
  // Every setting comes from the one knob. For knob = 7: mode 3, voice-0 attack 14, voice-1 attack
  // 493, voice-0 release 56, voice-1 gate 10 + 7 = 17, and both controllers on, since bits 0 and 1
  // are both set.
  settings.mode = static_cast<sorto::RoleMode>(knob % 4);
  settings.compensated_export = true;
  settings.voices[0].attack_ms = static_cast<std::uint16_t>(knob * 2 % 501);
  settings.voices[1].attack_ms = static_cast<std::uint16_t>(500 - knob);
  settings.voices[0].release_ms = static_cast<std::uint16_t>(knob * 8 % 2001);
  settings.voices[1].gate = static_cast<std::uint16_t>(10 + knob % 191);
  settings.voices[0].controller.enabled = (knob & 1) != 0;
  settings.voices[1].controller.enabled = (knob & 2) != 0;
  const auto bytes = sorto::write_midi_file(phrase, settings, tempo, meter.beats, meter.unit);
  // Failure is allowed only with these two messages; any other error aborts.
  if (!bytes.ok()) {
    require(bytes.error() == sorto::messages::ATTACK_TOO_LONG ||
            bytes.error() == sorto::messages::CLIP_EVENT_LIMIT);
    return;
  }
  const auto again = sorto::parse_midi_file(*bytes);
  require(again.ok());
  require(note_count(*again) == phrase.notes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = sorto::parse_midi_file(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file.ok()) return 0;
  const sorto::MidiTrack& first = file->tracks.front();
  const sorto::Phrase phrase{first.notes, first.length};
  // Phrases that fail validation are skipped, so only valid phrases reach the export checks.
  if (!sorto::validate_phrase(phrase, sorto::MAX_BLOCK_NOTES, false)) return 0;

  // A file without a tempo uses 120, clamped to the allowed range; a file without a meter uses
  // 4/4.
  const double tempo = std::clamp(file->tempo.value_or(120.0), sorto::MIN_TEMPO, sorto::MAX_TEMPO);
  const sorto::Meter meter = file->meter.value_or(sorto::Meter{4, 4});
  check_plain(phrase, tempo, meter);
  // The last input byte becomes the knob, or 0 for empty input.
  check_shaped(phrase, tempo, meter, size > 0 ? data[size - 1] : 0);
  return 0;
}
