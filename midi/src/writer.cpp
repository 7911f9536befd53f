/*
 * Builds a format-1 Standard MIDI File from a compiled performance. It writes a conductor track
 * with tempo and time signature, then one track for each of roles 0 and 1 that has unwrapped
 * events. Each TrackData takes events in ascending absolute time and writes delta times.
 * write_midi_file validates the meter, compiles the performance, and shifts every role event by a
 * whole-bar lead-in when compensated export is on. It then appends each chunk after the header.
 * Every track ends at the compiled length plus that shift.
 */
#include "sorto/midi/writer.hpp"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/text.hpp"

namespace sorto {
namespace {

constexpr std::string_view ROLE_TRACK_NAME = "{} (channel {})";

void put_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
  put_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Export times stay far below 2^28, so four 7-bit groups always suffice.
void put_variable_length(std::string& out, std::uint32_t value) {
  assert(value < (1u << 28));
  char groups[4];
  int count = 0;
  // Groups are collected low first and emitted high first, with the continuation bit on all but
  // the last. 200 gives groups 0x48 and 0x01, so the bytes are 0x81 0x48.
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out += static_cast<char>(groups[--count] | 0x80);
  out += groups[0];
}

// Track data written in ascending absolute time; each event carries its distance to the previous one.
class TrackData {
 public:
  void meta(std::uint32_t time, std::uint8_t type, std::string_view data) {
    advance_to(time);
    bytes_ += '\xFF';
    bytes_ += static_cast<char>(type);
    put_variable_length(bytes_, static_cast<std::uint32_t>(data.size()));
    bytes_ += data;
  }

  // Always with its status byte: the file uses no running status.
  void channel_message(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    advance_to(time);
    bytes_ += static_cast<char>(status);
    bytes_ += static_cast<char>(data1);
    bytes_ += static_cast<char>(data2);
  }

  void end(std::uint32_t time) { meta(time, 0x2F, {}); }

  void append_chunk_to(std::string& out) const {
    out += "MTrk";
    put_u32(out, static_cast<std::uint32_t>(bytes_.size()));
    out += bytes_;
  }

 private:
  // The assert enforces the ascending-time rule, since a negative delta would wrap into a huge
  // unsigned value.
  void advance_to(std::uint32_t time) {
    assert(time >= now_);
    put_variable_length(bytes_, time - now_);
    now_ = time;
  }

  std::string bytes_;
  std::uint32_t now_ = 0;
};

std::uint8_t status_byte(EventKind kind, std::uint8_t channel) {
  switch (kind) {
    case EventKind::NoteOff:
      return static_cast<std::uint8_t>(0x80 | channel);
    case EventKind::ControlChange:
      return static_cast<std::uint8_t>(0xB0 | channel);
    case EventKind::NoteOn:
      break;
  }
  // NoteOn and any value outside the listed cases map to note-on.
  return static_cast<std::uint8_t>(0x90 | channel);
}

std::uint32_t microseconds_per_quarter(double tempo) {
  // 120 BPM rounds to 500000. Zero, negative and NaN results become 0, and results too large for
  // 32 bits are clamped.
  const double micros = std::round(60'000'000.0 / tempo);
  if (!(micros > 0.0)) return 0;
  if (micros >= 4'294'967'295.0) return 4'294'967'295u;
  return static_cast<std::uint32_t>(micros);
}

std::uint8_t log2_of(std::uint8_t unit) {
  std::uint8_t power = 0;
  while ((1u << (power + 1)) <= unit) ++power;
  return power;
}

// Compensated events start up to `lead` ticks before the timeline, so the file starts late
// by whole bars. One bar covers the lead except in extreme cases (2/4 above 240 BPM with an
// attack near 500 ms); then it takes as many bars as the lead needs, so that no delta time
// is ever negative.
std::uint32_t lead_in_offset(const CompiledPerformance& compiled, Meter meter, bool compensated) {
  if (!compensated || compiled.lead == 0) return 0;
  const std::uint32_t bar = bar_ticks(meter);
  // Rounds the lead up to a multiple of the bar. A lead of 1000 ticks with a 3840-tick bar gives
  // 3840.
  return (compiled.lead + bar - 1) / bar * bar;
}

TrackData conductor_track(double tempo, Meter meter, std::uint32_t end) {
  TrackData track;
  const std::uint32_t micros = microseconds_per_quarter(tempo);
  const char tempo_bytes[] = {static_cast<char>((micros >> 16) & 0xFF),
                              static_cast<char>((micros >> 8) & 0xFF), static_cast<char>(micros & 0xFF)};
  track.meta(0, 0x51, std::string_view(tempo_bytes, 3));
  // The trailing 24 and 8 are the standard MIDI clocks per metronome click and thirty-second notes
  // per quarter.
  const char signature[] = {static_cast<char>(meter.beats), static_cast<char>(log2_of(meter.unit)), 24, 8};
  track.meta(0, 0x58, std::string_view(signature, 4));
  track.end(end);
  return track;
}

// Wrapped events are left out of the file and also decide whether a role gets a track.
bool in_file(const ScheduledEvent& event, std::uint8_t role) { return event.role == role && !event.wrapped; }

TrackData role_track(const CompiledPerformance& compiled, std::uint8_t role, const VoiceProfile& voice,
                     std::uint32_t offset) {
  TrackData track;
  // Channels are stored 0-based and shown 1-based in the name.
  track.meta(0, 0x03, fill(ROLE_TRACK_NAME, voice.name, voice.channel + 1));
  for (const ScheduledEvent& event : compiled.events) {
    if (!in_file(event, role)) continue;
    // Summed in 64 bits, so a negative compensated time is shifted by the offset before narrowing.
    const auto time = static_cast<std::uint32_t>(std::int64_t{event.time} + offset);
    track.channel_message(time, status_byte(event.kind, event.channel), event.data1, event.data2);
  }
  const std::uint32_t end = compiled.length + offset;
  // The controller's rest value is sent at the shared end time, after every scheduled event.
  if (voice.controller.enabled) {
    track.channel_message(end, status_byte(EventKind::ControlChange, voice.channel), voice.controller.cc,
                          voice.controller.rest);
  }
  track.end(end);
  return track;
}

bool has_events(const CompiledPerformance& compiled, std::uint8_t role) {
  for (const ScheduledEvent& event : compiled.events) {
    if (in_file(event, role)) return true;
  }
  return false;
}

}  // namespace

Result<std::string> write_midi_file(const Phrase& timeline, const PerformanceSettings& settings, double tempo,
                                    std::uint8_t beats, std::uint8_t unit) {
  if (Status meter_ok = validate_meter(beats, unit); !meter_ok) return fail(meter_ok.error());
  const Meter meter{beats, unit};
  auto compiled = compile_performance(timeline, settings, tempo, settings.compensated_export, meter);
  if (!compiled) return fail(compiled.error());

  const std::uint32_t offset = lead_in_offset(*compiled, meter, settings.compensated_export);
  std::vector<TrackData> tracks;
  tracks.push_back(conductor_track(tempo, meter, compiled->length + offset));
  // Only roles 0 and 1 are written, and a role with no file events gets no track. The header
  // therefore counts one to three tracks.
  for (std::uint8_t role = 0; role < 2; ++role) {
    if (has_events(*compiled, role)) {
      tracks.push_back(role_track(*compiled, role, settings.voices[role], offset));
    }
  }

  std::string file = "MThd";
  // Header length 6, then format 1.
  put_u32(file, 6);
  put_u16(file, 1);
  put_u16(file, static_cast<std::uint16_t>(tracks.size()));
  put_u16(file, MIDI_EXPORT_DIVISION);
  for (const TrackData& track : tracks) track.append_chunk_to(file);
  return file;
}

}  // namespace sorto
