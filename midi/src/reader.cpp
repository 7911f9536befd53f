/*
 * Parses a Standard MIDI File into per-track notes at 960 ticks per quarter. read_file checks the
 * header, then one FileReader reads each track chunk through a bounds-checked Cursor. start_chunk
 * resets the per-chunk state (time, running status, sounding notes, channels, warning, name), and
 * finish_chunk folds it into a MidiTrack, while tempo and meter live in the file-wide MidiFile.
 * Track lengths are rounded to whole bars only in finish_file, once every chunk has had its chance
 * to set the meter. Any error throws ReadFailure, which parse_midi_file turns into a failed
 * Result.
 */
#include "sorto/midi/reader.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <utility>

#include "sorto/text.hpp"
#include "utf8_repair.hpp"

namespace sorto {
namespace {

constexpr std::size_t CHANNELS = 16;
constexpr std::size_t KEYS = 128;

// Thrown by the reads below and caught by parse_midi_file, so that the parser reads
// top to bottom like the format it follows. It never leaves this file.
struct ReadFailure {
  std::string message;
};

[[noreturn]] void stop(std::string_view message) { throw ReadFailure{std::string(message)}; }

// Empty when the tick converts exactly and fits; otherwise the reason it does not.
std::string_view convert_ticks(std::uint32_t file_tick, std::uint16_t division, Tick& out) {
  assert(division > 0);
  // Both factors fit 32 bits, so the product cannot wrap. At division 480, file tick 1 scales to
  // 960 and divides to 2. At division 7, 960 leaves remainder 1, so it fails as inexact.
  const std::uint64_t scaled = std::uint64_t{file_tick} * TICKS_PER_QUARTER_NOTE;
  if (scaled % division != 0) return messages::MIDI_INEXACT_TIMING;
  const std::uint64_t ticks = scaled / division;
  // Scaling up from a division below 960 can leave Tick's range even though the file tick fit 32
  // bits.
  if (ticks > std::numeric_limits<Tick>::max()) return messages::MIDI_TIMELINE_TOO_LONG;
  out = static_cast<Tick>(ticks);
  return {};
}

// Big-endian reads over a byte range; nothing is ever read outside it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  bool at_end() const { return position_ == bytes_.size(); }

  std::uint8_t read_u8() {
    if (position_ >= bytes_.size()) stop(messages::MIDI_TRUNCATED);
    return static_cast<std::uint8_t>(bytes_[position_++]);
  }

  std::uint16_t read_u16() {
    const auto bytes = take(2);
    return static_cast<std::uint16_t>((byte_at(bytes, 0) << 8) | byte_at(bytes, 1));
  }

  std::uint32_t read_u32() {
    const auto bytes = take(4);
    return (std::uint32_t{byte_at(bytes, 0)} << 24) | (std::uint32_t{byte_at(bytes, 1)} << 16) |
           (std::uint32_t{byte_at(bytes, 2)} << 8) | std::uint32_t{byte_at(bytes, 3)};
  }

  // An event parameter; the top bit would make it a status byte.
  std::uint8_t read_data_byte() {
    const std::uint8_t byte = read_u8();
    if (byte >= 0x80) stop(messages::MIDI_DATA_BYTE);
    return byte;
  }

  // Seven bits per byte, most significant group first, with the high bit meaning another byte
  // follows; 0x81 0x00 reads as 128. If the fourth byte still has its high bit set, it fails
  // instead of reading a fifth, so values stay below 2^28.
  std::uint32_t read_variable_length() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t byte = read_u8();
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    stop(messages::MIDI_VARIABLE_LENGTH);
  }

  // Fails as truncated when fewer than count bytes remain. A chunk body therefore becomes its own
  // Cursor whose reads cannot cross into the next chunk.
  std::string_view take(std::uint64_t count) {
    const std::size_t end = end_after(count);
    const auto out = bytes_.substr(position_, end - position_);
    position_ = end;
    return out;
  }

  void skip(std::uint64_t count) { position_ = end_after(count); }

  // Running status: the byte just read was the first data byte.
  void step_back() { --position_; }

 private:
  static std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes[index]);
  }

  std::size_t end_after(std::uint64_t count) const {
    // Counts are at most 32 bits and the data at most 4 MiB, so this cannot wrap today;
    // it keeps the arithmetic honest should either limit change.
    if (count > std::numeric_limits<std::uint64_t>::max() - position_) stop(messages::MIDI_LENGTH_OVERFLOW);
    const std::uint64_t end = position_ + count;
    // Checked before position_ moves, so a failed take or skip leaves the cursor where it was.
    if (end > bytes_.size()) stop(messages::MIDI_TRUNCATED);
    return static_cast<std::size_t>(end);
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
};

// A note-on awaiting its note-off, one slot per channel and key. Its start stays in file ticks, so
// conversion and its failures happen only when the note closes.
struct SoundingNote {
  std::uint32_t start = 0;  // file ticks
  std::uint8_t velocity = 0;
  bool sounding = false;
};

class FileReader {
 public:
  explicit FileReader(std::uint16_t division) : division_(division) { notes_.reserve(MAX_MIDI_TRACK_NOTES); }

  // position is the 1-based chunk number, used only for the default track name.
  void read_chunk(Cursor& file, std::size_t position) {
    if (file.take(4) != "MTrk") stop(messages::MIDI_MISSING_TRACK);
    const std::uint32_t length = file.read_u32();
    Cursor body(file.take(length));
    // An empty body cannot hold the required end-of-track event.
    if (body.at_end()) stop(messages::MIDI_MISSING_END);
    start_chunk();
    std::uint32_t events = 0;
    // The loop ends only at end-of-track, and any bytes after it in the chunk are ignored. The end
    // check comes before the count. The count fails when it reaches the limit, so a chunk holds at
    // most MAX_MIDI_TRACK_EVENTS events including its end-of-track.
    while (!read_event(body)) {
      if (body.at_end()) stop(messages::MIDI_MISSING_END);
      if (++events == MAX_MIDI_TRACK_EVENTS) stop(messages::MIDI_TOO_MANY_EVENTS);
    }
    finish_chunk(position);
  }

  MidiFile finish_file() {
    // Chunks that held no notes add no track, so a file of only conductor data fails here.
    if (file_.tracks.empty()) stop(messages::MIDI_NO_NOTE_TRACKS);
    const std::uint64_t bar = file_.meter ? bar_ticks(*file_.meter) : TICKS_PER_WHOLE_NOTE;
    for (MidiTrack& track : file_.tracks) {
      // Rounds up in 64 bits to the next bar multiple. If a bar were 3840 ticks, a length of 4000
      // would become 7680.
      const std::uint64_t whole_bars = (track.length + bar - 1) / bar * bar;
      if (whole_bars > std::numeric_limits<Tick>::max()) stop(messages::MIDI_TIMELINE_OVERFLOW);
      track.length = static_cast<Tick>(whole_bars);
    }
    return std::move(file_);
  }

 private:
  void start_chunk() {
    time_ = 0;
    running_status_ = 0;
    sounding_.fill(SoundingNote{});
    sounding_count_ = 0;
    notes_.clear();
    channels_ = 0;
    warning_ = false;
    name_.reset();
  }

  // True at the end-of-track event.
  bool read_event(Cursor& body) {
    const std::uint32_t delta = body.read_variable_length();
    // Rejects a delta that would carry the absolute file time past 32 bits.
    if (delta > std::numeric_limits<std::uint32_t>::max() - time_) stop(messages::MIDI_TIMELINE_OVERFLOW);
    time_ += delta;

    std::uint8_t status = body.read_u8();
    // Running status: a data byte where a status byte was expected reuses the last channel status.
    // Stepping back lets that byte be read as the first parameter. It fails when no channel status
    // has occurred since the chunk start or the last SysEx or meta event.
    if (status < 0x80) {
      if (running_status_ == 0) stop(messages::MIDI_RUNNING_STATUS);
      body.step_back();
      status = running_status_;
    }
    if (status < 0xF0) {
      running_status_ = status;
      read_channel_event(body, status);
      return false;
    }
    // The SysEx payload is skipped by its length prefix and marked as ignored. It also cancels
    // running status.
    if (status == 0xF0 || status == 0xF7) {
      body.skip(body.read_variable_length());
      warning_ = true;
      running_status_ = 0;
      return false;
    }
    if (status == 0xFF) return read_meta_event(body);
    // System common and real-time statuses from 0xF1 to 0xFE are refused.
    stop(messages::MIDI_UNSUPPORTED_STATUS);
  }

  void read_channel_event(Cursor& body, std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    const std::uint8_t channel = status & 0x0F;
    // Program change and channel pressure carry one data byte and are ignored with a warning.
    if (kind == 0xC0 || kind == 0xD0) {
      body.read_data_byte();
      warning_ = true;
      return;
    }
    const std::uint8_t first = body.read_data_byte();
    const std::uint8_t second = body.read_data_byte();
    // A note-on with velocity 0 counts as a note-off.
    if (kind == 0x90 && second > 0) {
      note_on(channel, first, second);
    } else if (kind == 0x80 || kind == 0x90) {
      note_off(channel, first);
    } else {
      // Polyphonic pressure, controllers and pitch bend are read in full but ignored.
      warning_ = true;
    }
  }

  void note_on(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
    // Channels are recorded on note-on only, so a track lists the channels that started notes.
    channels_ |= static_cast<std::uint16_t>(1u << channel);
    SoundingNote& slot = sounding_[channel * KEYS + key];
    if (slot.sounding) stop(messages::MIDI_REPEATED_NOTE_ON);
    slot = SoundingNote{time_, velocity, true};
    ++sounding_count_;
  }

  void note_off(std::uint8_t channel, std::uint8_t key) {
    SoundingNote& slot = sounding_[channel * KEYS + key];
    if (!slot.sounding) stop(messages::MIDI_ORPHAN_NOTE_OFF);
    const Tick start = convert(slot.start);
    const Tick end = convert(time_);
    // Time never decreases, so this catches a note-off at the same converted tick as its note-on.
    if (start >= end) stop(messages::MIDI_ZERO_LENGTH_NOTE);
    if (notes_.size() == MAX_MIDI_TRACK_NOTES) stop(messages::MIDI_TOO_MANY_NOTES);
    notes_.push_back(Note{start, end - start, key, slot.velocity, false, false, false});
    slot.sounding = false;
    --sounding_count_;
  }

  // True at the end-of-track event.
  bool read_meta_event(Cursor& body) {
    const std::uint8_t type = body.read_u8();
    // The payload is taken before the switch, so unknown meta types are skipped whole.
    const std::string_view data = body.take(body.read_variable_length());
    running_status_ = 0;
    switch (type) {
      case 0x03:
        // A view into the input bytes, which outlive the whole parse. A later name event in the
        // same chunk replaces an earlier one.
        name_ = data;  // decoded once the chunk is known to hold notes
        return false;
      case 0x2F:
        if (!data.empty()) stop(messages::MIDI_END_OF_TRACK);
        return true;
      case 0x51:
        read_tempo(data);
        return false;
      case 0x58:
        read_time_signature(data);
        return false;
      default:
        return false;
    }
  }

  void read_tempo(std::string_view data) {
    if (data.size() != 3) stop(messages::MIDI_TEMPO);
    const std::uint32_t micros_per_quarter = (std::uint32_t{static_cast<std::uint8_t>(data[0])} << 16) |
                                             (std::uint32_t{static_cast<std::uint8_t>(data[1])} << 8) |
                                             std::uint32_t{static_cast<std::uint8_t>(data[2])};
    if (micros_per_quarter == 0) stop(messages::MIDI_ZERO_TEMPO);
    // Preview plays one tempo, so only the file's first one counts.
    if (file_.tempo) {
      warning_ = true;
    } else {
      // 500000 microseconds per quarter gives 120 BPM. Once any chunk has set the tempo, every
      // later tempo event only marks its own chunk with a warning.
      file_.tempo = 60000000.0 / micros_per_quarter;
    }
  }

  void read_time_signature(std::string_view data) {
    if (data.size() != 4) stop(messages::MIDI_TIME_SIGNATURE);
    const auto beats = static_cast<std::uint8_t>(data[0]);
    const auto power = static_cast<std::uint8_t>(data[1]);
    // Power 2 gives unit 4. A power of 8 or more would not fit a byte, so it becomes 0 and is left
    // to validate_meter.
    const auto unit = static_cast<std::uint8_t>(power < 8 ? 1u << power : 0u);
    const Status valid = validate_meter(beats, unit);
    if (!valid) stop(valid.error());
    const Meter meter{beats, unit};
    // The first time signature in any chunk sets the meter. Repeating the same one later is
    // accepted, and only a different one fails.
    if (!file_.meter) {
      file_.meter = meter;
    } else if (*file_.meter != meter) {
      stop(messages::MIDI_METER_CHANGE);
    }
  }

  void finish_chunk(std::size_t position) {
    // Unclosed notes fail even in a chunk that finished no note.
    if (sounding_count_ > 0) stop(messages::MIDI_HANGING_NOTES);
    // A noteless chunk is dropped, but any tempo or meter it set stays in file_.
    if (notes_.empty()) return;
    // Stable, so notes with equal start and pitch keep their note-off order.
    std::stable_sort(notes_.begin(), notes_.end(), [](const Note& a, const Note& b) {
      return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    // The end-of-track time must convert exactly too. Note ends only widen it, and finish_file
    // rounds it to bars later.
    Tick length = convert(time_);
    for (const Note& note : notes_) length = std::max(length, note.start + note.duration);

    MidiTrack track;
    // Without a name event, the track is named from its chunk position, which counts noteless
    // chunks as well.
    track.name = name_ ? repair_utf8(*name_, MAX_MIDI_TRACK_NAME) : fill("Track {}", position);
    track.notes.assign(notes_.begin(), notes_.end());
    track.length = length;
    if (warning_) track.warnings.emplace_back(messages::MIDI_IGNORED_EVENTS);
    for (std::uint8_t channel = 0; channel < CHANNELS; ++channel) {
      if (channels_ & (1u << channel)) track.channels.push_back(channel);
    }
    file_.tracks.push_back(std::move(track));
  }

  Tick convert(std::uint32_t file_tick) const {
    Tick out = 0;
    const std::string_view problem = convert_ticks(file_tick, division_, out);
    if (!problem.empty()) stop(problem);
    return out;
  }

  std::uint16_t division_;
  MidiFile file_;

  // One chunk at a time.
  std::uint32_t time_ = 0;           // file ticks
  // Any real status has its top bit set, so 0 cannot collide with one.
  std::uint8_t running_status_ = 0;  // 0: none
  std::array<SoundingNote, CHANNELS * KEYS> sounding_{};
  std::size_t sounding_count_ = 0;
  std::vector<Note> notes_;
  std::uint16_t channels_ = 0;  // bit per channel with a sounding note-on
  bool warning_ = false;
  std::optional<std::string_view> name_;
};

MidiFile read_file(std::string_view bytes) {
  Cursor file(bytes);
  if (file.take(4) != "MThd") stop(messages::MIDI_NOT_MIDI);
  const std::uint32_t header_length = file.read_u32();
  // Header bytes beyond the six read here are skipped below.
  if (header_length < 6) stop(messages::MIDI_HEADER);
  const std::uint16_t format = file.read_u16();
  const std::uint16_t track_count = file.read_u16();
  const std::uint16_t division = file.read_u16();
  if (format >= 2) stop(messages::MIDI_FORMAT_2);
  // Format 0 must hold exactly one track.
  if (track_count == 0 || track_count > MAX_MIDI_TRACKS || (format == 0 && track_count != 1)) {
    stop(messages::MIDI_TRACK_COUNT);
  }
  // A set top bit means SMPTE timing, and 0 would divide by zero in convert_ticks.
  if (division == 0 || (division & 0x8000) != 0) stop(messages::MIDI_SMPTE);
  file.skip(header_length - 6);

  FileReader reader(division);
  // Exactly track_count chunks are read, and bytes after them are ignored. Any other chunk type
  // among them fails.
  for (std::size_t position = 1; position <= track_count; ++position) reader.read_chunk(file, position);
  return reader.finish_file();
}

}  // namespace

Result<Tick> to_phrase_ticks(std::uint32_t file_tick, std::uint16_t division) {
  Tick out = 0;
  const std::string_view problem = convert_ticks(file_tick, division, out);
  if (!problem.empty()) return fail(problem);
  return out;
}

Result<MidiFile> parse_midi_file(std::string_view bytes) {
  // These checks run before any reading. Inputs of 4 to 13 bytes still fail inside read_file, as
  // truncated or not MIDI.
  if (bytes.size() > MAX_MIDI_FILE_BYTES) return fail(messages::MIDI_TOO_LARGE);
  if (bytes.size() <= 3) return fail(messages::MIDI_TRUNCATED);
  // Only ReadFailure is caught. Other exceptions, such as allocation failure, still propagate.
  try {
    return read_file(bytes);
  } catch (const ReadFailure& failure) {
    return fail(failure.message);
  }
}

}  // namespace sorto
