#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sorto/performance.hpp"

namespace sorto {

namespace {

// Every event time is bounded by the validated timeline (at most 184320 ticks) and the
// largest compensation (2400 ticks), so it always fits the event's 32-bit field.
std::int32_t event_time(std::int64_t ticks) { return static_cast<std::int32_t>(ticks); }

bool pitch_fixed(const Note& note) { return note.locked || note.pitch_locked; }
bool rhythm_fixed(const Note& note) { return note.locked || note.rhythm_locked; }

struct RoleTiming {
  std::int64_t attack = 0;   // A: note-ons and the lead-in controller value move this much earlier
  std::int64_t release = 0;  // R: note-offs move this much earlier
};

std::uint8_t scaled_velocity(const Note& note, const VoiceProfile& voice) {
  if (note.locked) return note.velocity;
  const std::uint32_t product = std::uint32_t{voice.velocity} * note.velocity;
  if (product < 100) return 1;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(product / 100, 127));
}

std::int64_t sounding_length(const Note& note, const VoiceProfile& voice) {
  if (rhythm_fixed(note)) return note.duration;
  const std::int64_t gated = std::int64_t{note.duration} * voice.gate / 100;
  return std::max<std::int64_t>(gated, 1);
}

// Appends the note-on and note-off of one note; `limit` is where the role's next note begins.
Status append_note(const Note& note, std::uint8_t role, const VoiceProfile& voice, RoleTiming timing,
                   std::int64_t limit, std::int64_t length, std::vector<ScheduledEvent>& events) {
  const int pitch = pitch_fixed(note) ? note.pitch : note.pitch + voice.transpose;
  if (pitch < 0 || pitch > 127) return fail(messages::ROLE_PITCH_RANGE);
  const auto data1 = static_cast<std::uint8_t>(pitch);

  const std::int64_t on = std::int64_t{note.start} - timing.attack;
  std::int64_t off =
      std::min(std::int64_t{note.start} - timing.release + sounding_length(note, voice), limit);
  off = std::max(std::min(off, length), on + 1);

  events.push_back({event_time(on), role, EventKind::NoteOn, voice.channel, data1,
                    scaled_velocity(note, voice), 0, false});
  events.push_back({event_time(off), role, EventKind::NoteOff, voice.channel, data1, 0, 0, false});
  return Status::success();
}

// Note events of one role. Returns the number of notes the role plays through `played`.
Status append_role_notes(const Phrase& timeline, RoleMode mode, Meter meter, std::uint8_t role,
                         const VoiceProfile& voice, RoleTiming timing, std::vector<ScheduledEvent>& events,
                         std::size_t& played) {
  const std::int64_t length = timeline.length;
  const Note* first = nullptr;
  const Note* previous = nullptr;
  played = 0;
  for (std::size_t index = 0; index < timeline.notes.size(); ++index) {
    const Note& note = timeline.notes[index];
    if (assign_role(mode, meter, index, note.start) != role) continue;
    if (previous != nullptr) {
      const std::int64_t limit = std::int64_t{note.start} - timing.attack;
      if (Status status = append_note(*previous, role, voice, timing, limit, length, events); !status)
        return status;
    }
    if (first == nullptr) first = &note;
    previous = &note;
    ++played;
  }
  if (previous != nullptr) {
    // The last note must end before the role's first note sounds again on the next pass.
    const std::int64_t limit = length + std::min<std::int64_t>(std::int64_t{first->start} - timing.attack, 0);
    if (Status status = append_note(*previous, role, voice, timing, limit, length, events); !status)
      return status;
  }
  return Status::success();
}

// Tick -> value, ascending by tick; inserting at a present tick replaces its value.
// Samples arrive in ascending order, so almost every insertion is an append.
class TickValues {
 public:
  void reset(std::size_t capacity) {
    entries_.clear();
    entries_.reserve(capacity);
  }

  void insert(std::int64_t tick, std::uint8_t value) {
    if (entries_.empty() || entries_.back().tick < tick) {
      entries_.push_back({tick, value});
      return;
    }
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), tick,
                         [](const Entry& entry, std::int64_t wanted) { return entry.tick < wanted; });
    if (at != entries_.end() && at->tick == tick) {
      at->value = value;
    } else {
      entries_.insert(at, {tick, value});
    }
  }

  struct Entry {
    std::int64_t tick;
    std::uint8_t value;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Samples, breakpoints and the lead-in value.
std::size_t curve_event_bound(std::int64_t length, const ControllerCurve& curve) {
  return static_cast<std::size_t>(length / CURVE_STEP_TICKS) + 1 + curve.points.size() + 1;
}

void append_curve(std::uint8_t role, const VoiceProfile& voice, RoleTiming timing, std::int64_t length,
                  TickValues& values, std::vector<ScheduledEvent>& events) {
  const ControllerCurve& curve = voice.controller;
  values.reset(curve_event_bound(length, curve));
  for (std::int64_t tick = 0; tick <= length; tick += CURVE_STEP_TICKS) {
    values.insert(tick, curve_value_at(curve, static_cast<int>(tick * CURVE_END / length)));
  }
  // Breakpoints come after the samples so their exact values win on a shared tick.
  for (const CurvePoint& point : curve.points) {
    values.insert(std::int64_t{point.position} * length / CURVE_END, point.value);
  }
  // Put the controller in place before the earliest compensated note.
  if (timing.attack > 0) values.insert(-timing.attack, curve_value_at(curve, 0));

  for (const TickValues::Entry& entry : values.entries()) {
    events.push_back({event_time(entry.tick), role, EventKind::ControlChange, voice.channel, curve.cc,
                      entry.value, curve.rest, false});
  }
}

// A function object rather than a function, so the sort inlines the comparison.
constexpr auto event_before = [](const ScheduledEvent& a, const ScheduledEvent& b) {
  if (a.time != b.time) return a.time < b.time;
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.channel != b.channel) return a.channel < b.channel;
  return a.data1 < b.data1;
};

bool event_fits(const ScheduledEvent& event, const CompiledPerformance& compiled) {
  const std::int64_t time = event.time;
  const bool known_kind = event.kind == EventKind::NoteOff || event.kind == EventKind::ControlChange ||
                          event.kind == EventKind::NoteOn;
  return known_kind && event.role <= 1 && event.channel <= 15 && event.data1 <= 127 && event.data2 <= 127 &&
         event.rest <= 127 && !(event.kind == EventKind::NoteOn && event.data2 == 0) &&
         time >= -std::int64_t{compiled.lead} && time <= std::int64_t{compiled.length} &&
         !(event.wrapped && time < 0);
}

// Times never decrease and no tick holds more events than the player dispatches at once.
bool events_ordered(const std::vector<ScheduledEvent>& events) {
  std::size_t same_tick = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && events[i].time < events[i - 1].time) return false;
    same_tick = (i > 0 && events[i].time == events[i - 1].time) ? same_tick + 1 : 1;
    if (same_tick > MAX_EVENTS_PER_TICK) return false;
  }
  return true;
}

}  // namespace

std::uint8_t assign_role(RoleMode mode, Meter meter, std::size_t index, Tick start) {
  switch (mode) {
    case RoleMode::Solo:
      return 0;
    case RoleMode::Alternating:
      return static_cast<std::uint8_t>(index % 2);
    case RoleMode::CallResponse: {
      // A meter without a bar length (never a valid one) keeps everything in the first bar.
      const Tick bar = bar_ticks(meter);
      return bar == 0 ? 0 : static_cast<std::uint8_t>((start / bar) % 2);
    }
    case RoleMode::Interlock: {
      const Tick beat = beat_ticks(meter);
      return (beat == 0 || start % beat == 0) ? 0 : 1;
    }
  }
  return 0;
}

std::int32_t ms_to_ticks(double ms, double tempo) {
  const double ticks = ms * tempo * TICKS_PER_QUARTER_NOTE / 60000.0;
  if (std::isnan(ticks)) return 0;
  const double rounded = std::round(ticks);
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

Result<CompiledPerformance> compile_performance(const Phrase& timeline, const PerformanceSettings& settings,
                                                double tempo, bool compensate, Meter meter) {
  if (Status status = validate_phrase(timeline, MAX_BLOCK_NOTES, false); !status) return fail(status.error());
  if (Status status = validate_performance(settings); !status) return fail(status.error());
  if (!std::isfinite(tempo) || tempo < MIN_TEMPO || tempo > MAX_TEMPO) return fail(messages::TEMPO_RANGE);

  const std::int64_t length = timeline.length;
  std::size_t bound = 2 * timeline.notes.size();
  for (const VoiceProfile& voice : settings.voices) {
    if (voice.controller.enabled) bound += curve_event_bound(length, voice.controller);
  }

  CompiledPerformance compiled;
  compiled.length = timeline.length;
  // Wrapped copies can at most double the list.
  compiled.events.reserve(2 * bound);
  TickValues curve_values;
  std::int64_t lead = 0;

  const std::uint8_t roles = settings.mode == RoleMode::Solo ? 1 : 2;
  for (std::uint8_t role = 0; role < roles; ++role) {
    const VoiceProfile& voice = settings.voices[role];
    RoleTiming timing;
    if (compensate) {
      timing.attack = ms_to_ticks(voice.attack_ms, tempo);
      timing.release = ms_to_ticks(voice.release_ms, tempo);
    }
    std::size_t played = 0;
    Status notes =
        append_role_notes(timeline, settings.mode, meter, role, voice, timing, compiled.events, played);
    if (!notes) return fail(notes.error());
    if (played == 0 && !voice.controller.enabled) continue;
    lead = std::max(lead, timing.attack);
    if (voice.controller.enabled) append_curve(role, voice, timing, length, curve_values, compiled.events);
  }

  const std::size_t originals = compiled.events.size();
  for (std::size_t i = 0; i < originals; ++i) {
    if (compiled.events[i].time >= 0) continue;
    ScheduledEvent copy = compiled.events[i];
    copy.time = event_time(std::int64_t{copy.time} + length);
    copy.wrapped = true;
    compiled.events.push_back(copy);
  }

  if (lead >= length) return fail(messages::ATTACK_TOO_LONG);
  // Sorting keeps the count, so the limit is checked first and an oversized list is never sorted.
  if (compiled.events.size() > MAX_CLIP_EVENTS) return fail(messages::CLIP_EVENT_LIMIT);
  std::stable_sort(compiled.events.begin(), compiled.events.end(), event_before);
  compiled.lead = static_cast<std::uint32_t>(lead);
  return compiled;
}

Status build_clip(const CompiledPerformance& compiled, PerformanceClip& out) {
  const std::vector<ScheduledEvent>& events = compiled.events;
  if (compiled.length < 1 || compiled.length > MAX_PHRASE_TICKS || events.size() > MAX_CLIP_EVENTS ||
      compiled.lead >= compiled.length) {
    return fail(messages::INVALID_CLIP);
  }
  for (const ScheduledEvent& event : events) {
    if (!event_fits(event, compiled)) return fail(messages::INVALID_EVENT);
  }
  if (!events_ordered(events)) return fail(messages::DENSE_EVENTS);

  std::copy(events.begin(), events.end(), out.events.begin());
  std::fill(out.events.begin() + static_cast<std::ptrdiff_t>(events.size()), out.events.end(),
            ScheduledEvent{});
  out.count = static_cast<std::uint32_t>(events.size());
  out.length = compiled.length;
  out.lead = compiled.lead;
  return Status::success();
}

Result<PerformanceClip> build_clip(const CompiledPerformance& compiled) {
  PerformanceClip clip;
  if (Status status = build_clip(compiled, clip); !status) return fail(status.error());
  return clip;
}

std::uint8_t curve_value_at(const ControllerCurve& curve, int position) {
  const std::vector<CurvePoint>& points = curve.points;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const CurvePoint& p0 = points[i - 1];
    const CurvePoint& p1 = points[i];
    if (position > p1.position) continue;
    const int offset = std::max(position - int{p0.position}, 0);
    const int span = int{p1.position} - int{p0.position};
    // Two points at one position (only in an unchecked curve): the offset is then 0, and the
    // step is read as the value just before it, as the fraction 0 / span gives for any span.
    const double fraction = span == 0 ? 0.0 : static_cast<double>(offset) / static_cast<double>(span);
    const double value = static_cast<double>(int{p1.value} - int{p0.value}) * fraction + p0.value;
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 127.0));
  }
  return points.empty() ? 0 : points.back().value;
}

void curve_shape(ControllerCurve& curve, CurveShape shape) {
  switch (shape) {
    case CurveShape::Rise:
      curve.points = {{0, 0}, {1000, 127}};
      return;
    case CurveShape::Fall:
      curve.points = {{0, 127}, {1000, 0}};
      return;
    case CurveShape::Arch:
      curve.points = {{0, 0}, {500, 127}, {1000, 0}};
      return;
    case CurveShape::Pulse:
      curve.points = {{0, 0},     {125, 127}, {250, 0},   {375, 127}, {500, 0},
                      {625, 127}, {750, 0},   {875, 127}, {1000, 0}};
      return;
  }
}

}  // namespace sorto
