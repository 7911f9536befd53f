#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto {

inline constexpr std::size_t MAX_MIDI_FILE_BYTES = 4194304;  // 4 MiB
inline constexpr std::uint16_t MAX_MIDI_TRACKS = 128;
inline constexpr std::uint32_t MAX_MIDI_TRACK_EVENTS = 100000;  // the last of them must be the end-of-track
inline constexpr std::size_t MAX_MIDI_TRACK_NOTES = 2048;
inline constexpr std::size_t MAX_MIDI_TRACK_NAME = 120;  // Unicode scalar values

// One track chunk that held notes, at 960 ticks per quarter.
struct MidiTrack {
  std::string name;
  std::vector<Note> notes;  // sorted by (start, pitch); may overlap
  Tick length = 0;          // whole bars of the file's meter
  std::vector<std::string> warnings;
  std::vector<std::uint8_t> channels;  // ascending, 0-based

  bool operator==(const MidiTrack&) const = default;
};

struct MidiFile {
  std::optional<double> tempo;  // beats per minute of the file's first tempo event
  std::optional<Meter> meter;
  std::vector<MidiTrack> tracks;  // chunk order

  bool operator==(const MidiFile&) const = default;
};

// Reads a format 0 or 1 Standard MIDI File with beat-based division. Strict: any
// structure it does not understand, or timing it cannot represent exactly, fails.
Result<MidiFile> parse_midi_file(std::string_view bytes);

// A file tick at `division` ticks per quarter, at 960 ticks per quarter.
// Precondition: division is 1 to 32767.
Result<Tick> to_phrase_ticks(std::uint32_t file_tick, std::uint16_t division);

namespace messages {
inline constexpr std::string_view MIDI_TOO_LARGE = "MIDI file exceeds 4 MiB.";
inline constexpr std::string_view MIDI_TRUNCATED = "Truncated MIDI file.";
inline constexpr std::string_view MIDI_NOT_MIDI = "Select a standard .mid MIDI file.";
inline constexpr std::string_view MIDI_HEADER = "Invalid MIDI header.";
inline constexpr std::string_view MIDI_FORMAT_2 =
    "Asynchronous format-2 MIDI is unsupported. Export format 0 or 1.";
inline constexpr std::string_view MIDI_TRACK_COUNT = "Invalid MIDI track count (maximum 128).";
inline constexpr std::string_view MIDI_SMPTE = "SMPTE timing is unsupported. Export beat-based MIDI.";
inline constexpr std::string_view MIDI_MISSING_TRACK = "Missing MIDI track chunk.";
inline constexpr std::string_view MIDI_MISSING_END = "MIDI track is missing its end-of-track event.";
inline constexpr std::string_view MIDI_TOO_MANY_EVENTS = "MIDI track exceeds 100,000 events.";
inline constexpr std::string_view MIDI_TIMELINE_OVERFLOW = "MIDI timeline overflow.";
inline constexpr std::string_view MIDI_VARIABLE_LENGTH = "Invalid MIDI variable-length integer.";
inline constexpr std::string_view MIDI_DATA_BYTE = "Invalid MIDI data byte.";
inline constexpr std::string_view MIDI_RUNNING_STATUS = "Invalid MIDI running status.";
inline constexpr std::string_view MIDI_UNSUPPORTED_STATUS = "Unsupported MIDI event status.";
inline constexpr std::string_view MIDI_END_OF_TRACK = "Invalid end-of-track event.";
inline constexpr std::string_view MIDI_TEMPO = "Invalid tempo event.";
inline constexpr std::string_view MIDI_ZERO_TEMPO = "Invalid zero MIDI tempo.";
inline constexpr std::string_view MIDI_TIME_SIGNATURE = "Invalid time signature.";
inline constexpr std::string_view MIDI_METER_CHANGE =
    "Meter changes inside one file are unsupported. Export one section per meter.";
inline constexpr std::string_view MIDI_REPEATED_NOTE_ON = "Repeated note-on before note-off is unsupported.";
inline constexpr std::string_view MIDI_ORPHAN_NOTE_OFF = "MIDI contains a note-off without a note-on.";
inline constexpr std::string_view MIDI_INEXACT_TIMING =
    "This MIDI timing cannot be represented exactly at 960 PPQ. Re-export at 96, 480, or 960 PPQ.";
inline constexpr std::string_view MIDI_TIMELINE_TOO_LONG = "MIDI timeline is too long.";
inline constexpr std::string_view MIDI_ZERO_LENGTH_NOTE = "MIDI contains a zero-length note.";
inline constexpr std::string_view MIDI_TOO_MANY_NOTES = "MIDI track has too many notes.";
inline constexpr std::string_view MIDI_HANGING_NOTES = "MIDI contains notes without note-offs.";
inline constexpr std::string_view MIDI_NO_NOTE_TRACKS = "This MIDI file has no note tracks.";
inline constexpr std::string_view MIDI_LENGTH_OVERFLOW = "MIDI length overflow.";
inline constexpr std::string_view MIDI_IGNORED_EVENTS =
    "Controllers, pitch bend, program changes, SysEx, or later tempo events are not imported. Preview uses a "
    "single tempo.";
}  // namespace messages

}  // namespace sorto
