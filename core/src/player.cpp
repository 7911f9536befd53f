// Runs on the audio thread, except prepare_player (activation): no allocation, lock or wait.
#include "sorto/player.hpp"

#include <algorithm>
#include <cmath>

#include "sorto/repeated_sum.hpp"

namespace sorto {

namespace {

// Role 0 drives voice 0, and every other role drives voice 1.
std::size_t role_index(std::uint8_t role) { return role == 0 ? 0 : 1; }

// Clamping the count keeps a count above MAX_CLIP_EVENTS from indexing past the event array.
std::size_t used_slots(const PerformanceClip& clip) {
  return std::min<std::size_t>(clip.count, MAX_CLIP_EVENTS);
}

}  // namespace

OutputEvent to_output(const ScheduledEvent& event) {
  return {static_cast<std::uint8_t>(event.kind), event.channel, event.data1, event.data2, event.rest};
}

void EventBatch::clear() {
  // Slots past `count` are never written, so only the used ones need emptying.
  std::fill_n(events.begin(), count, OutputEvent{});
  count = 0;
}

// Once the batch is full, further events are dropped without notice.
void EventBatch::push(const OutputEvent& event) {
  if (count >= events.size()) return;
  events[count] = event;
  ++count;
}

// Each channel tracks one sounding pitch and one held controller, so that flush can close them. A
// note-off clears the note only if its pitch matches the tracked one. The channel number wraps
// modulo MIDI_CHANNELS, and every event is forwarded whatever its kind.
void MidiOutputTracker::route(const OutputEvent& event, EventBatch& batch) {
  Channel& channel = channels[event.channel % MIDI_CHANNELS];
  switch (event.kind) {
    case static_cast<std::uint8_t>(EventKind::NoteOff):
      if (channel.sounding && channel.pitch == event.data1) channel.sounding = false;
      break;
    case static_cast<std::uint8_t>(EventKind::ControlChange):
      channel.held = true;
      channel.cc = event.data1;
      channel.rest = event.rest;
      break;
    case static_cast<std::uint8_t>(EventKind::NoteOn):
      channel.sounding = true;
      channel.pitch = event.data1;
      break;
    default:
      break;
  }
  batch.push(event);
}

bool MidiOutputTracker::quiet() const {
  return std::none_of(channels.begin(), channels.end(),
                      [](const Channel& channel) { return channel.sounding || channel.held; });
}

// For each channel, the note-off is sent before the controller's rest value. Clearing the flags
// means a second flush sends nothing.
void MidiOutputTracker::flush(EventBatch& batch) {
  for (std::size_t index = 0; index < MIDI_CHANNELS; ++index) {
    Channel& channel = channels[index];
    const auto number = static_cast<std::uint8_t>(index);
    if (channel.sounding) {
      channel.sounding = false;
      batch.push({static_cast<std::uint8_t>(EventKind::NoteOff), number, channel.pitch, 0, 0});
    }
    if (channel.held) {
      channel.held = false;
      batch.push({static_cast<std::uint8_t>(EventKind::ControlChange), number, channel.cc, channel.rest,
                  channel.rest});
    }
  }
}

// A non-finite tempo falls back to DEFAULT_TEMPO, and any other tempo is clamped. At 120 bpm and
// 48000 Hz, the result is TICKS_PER_QUARTER_NOTE / 24000 per sample.
double ticks_per_sample(double tempo, double sample_rate) {
  const double bpm = std::isfinite(tempo) ? std::clamp(tempo, MIN_TEMPO, MAX_TEMPO) : DEFAULT_TEMPO;
  return bpm * TICKS_PER_QUARTER_NOTE / (sample_rate * 60.0);
}

// At the end of a pass, events up to the clip length are sent first, and only then does the player
// stop or wrap. Subtracting the length keeps the overshoot. The search for the first on-time event
// assumes events sorted by time, with negative lead-in times first. Events are sent before the
// voices render, so a note-on sounds in the same sample.
float PerformancePlayer::render_sample(double tempo, EventBatch& dispatched, bool heard) {
  dispatched.clear();
  if (!playing) return 0.0f;

  const double length = clip.length;
  if (position >= length) {
    dispatch_through(length, dispatched);
    if (!looping) {
      playing = false;
      return 0.0f;
    }
    position -= length;
    ++loops;
    // Lead-in events play on the first pass only; their wrapped copies closed the pass just ended.
    const auto begin = clip.events.begin();
    const auto first_on_time =
        std::partition_point(begin, begin + static_cast<std::ptrdiff_t>(used_slots(clip)),
                             [](const ScheduledEvent& event) { return event.time < 0; });
    next_event = static_cast<std::size_t>(first_on_time - begin);
  }
  dispatch_through(position, dispatched);

  float value = 0.0f;
  if (heard) {
    value = render_pair(voices, sample_rate, &memo);
  } else {
    for (PreviewVoice& voice : voices) voice.skip(sample_rate, 1);
  }
  position += ticks_per_sample(tempo, sample_rate);
  return value;
}

// Wrapped events are consumed but skipped when not looping. A controller change is remembered per
// role for resume_batch, and every event not skipped is sent to the batch.
void PerformancePlayer::dispatch_through(double limit, EventBatch& dispatched) {
  const std::size_t count = used_slots(clip);
  while (next_event < count && static_cast<double>(clip.events[next_event].time) <= limit) {
    const ScheduledEvent& event = clip.events[next_event];
    ++next_event;
    if (event.wrapped && !looping) continue;

    const std::size_t role = role_index(event.role);
    switch (event.kind) {
      case EventKind::NoteOn:
        voices[role].note_on(event.data1, event.data2, static_cast<int>(role), memo,
                             voices[1 - role].memo_slot);
        break;
      case EventKind::NoteOff:
        voices[role].note_off(event.data1);
        break;
      case EventKind::ControlChange:
        last_controller[role] = to_output(event);
        break;
    }
    dispatched.push(to_output(event));
  }
}

// Returns the earlier of the next event's time and the clip length. render_quiet treats every
// position before it as free of events.
double PerformancePlayer::next_change() const {
  const double length = clip.length;
  if (next_event >= used_slots(clip)) return length;
  return std::min(length, static_cast<double>(clip.events[next_event].time));
}

// resume_batch passes the role itself as the fallback channel.
std::uint8_t PerformancePlayer::first_note_channel(std::uint8_t role, std::uint8_t fallback) const {
  const std::size_t count = used_slots(clip);
  for (std::size_t index = 0; index < count; ++index) {
    const ScheduledEvent& event = clip.events[index];
    if (event.kind == EventKind::NoteOn && event.role == role) return event.channel;
  }
  return fallback;
}

// Restates the last controller and any sounding note of each role, so that MIDI output switched on
// mid-phrase matches what the voices are playing.
EventBatch PerformancePlayer::resume_batch() const {
  EventBatch batch;
  for (std::uint8_t role = 0; role < 2; ++role) {
    if (last_controller[role]) batch.push(*last_controller[role]);
    const PreviewVoice& voice = voices[role];
    if (voice.active) {
      batch.push({static_cast<std::uint8_t>(EventKind::NoteOn), first_note_channel(role, role), voice.pitch,
                  voice.velocity, 0});
    }
  }
  return batch;
}

void PerformancePlayer::reset() {
  playing = false;
  position = 0;
  next_event = 0;
  loops = 0;
  for (PreviewVoice& voice : voices) voice.silence();
  last_controller = {};
}

// Starting at -lead lets negative-time lead-in events play before tick 0. Zeroing loops restarts
// absolute_position.
void PerformancePlayer::install(const PerformanceClip& installed) {
  clip = installed;
  next_event = 0;
  loops = 0;
  for (PreviewVoice& voice : voices) voice.silence();
  last_controller = {};
  position = -static_cast<double>(clip.lead);
  playing = true;
}

// A rejected rate returns before any state changes. Otherwise the memo is prepared, the player is
// reset, fades are cleared and the fade length is set for the new rate.
Status PlaybackEngine::prepare_player(double sample_rate) {
  if (!std::isfinite(sample_rate) || sample_rate < MIN_SAMPLE_RATE || sample_rate > MAX_SAMPLE_RATE) {
    return fail(messages::SAMPLE_RATE);
  }
  player_.sample_rate = sample_rate;
  player_.memo.prepare();
  player_.reset();
  fades_ = {};
  fade_samples_ = stop_fade_samples(sample_rate);
  return Status::success();
}

// fade_out_voices runs first because it needs player_.playing to still be true. The flush goes out
// on the next audio_step.
void PlaybackEngine::stop_player() {
  fade_out_voices();
  player_.reset();
  pending_.reset();
  flush_needed_ = true;
}

// The generation check comes before looping is set, so a stop never sees the new block's flag.
void PlaybackEngine::begin_block(std::uint64_t generation, bool looping, std::uint32_t bar_length) {
  block_generation_ = generation;
  bar_length_ = bar_length;
  // A new generation means Stop, a host stop or a reset: whatever played belongs to the old one.
  if (generation != seen_generation_) {
    stop_player();
    seen_generation_ = generation;
  }
  player_.looping = looping;
}

// Returns true only when the clip is installed at once. With a 1920-tick bar, a lead of 480 and an
// absolute position of 3000, floor(3480 / 1920) + 1 = 2, times 1920 is 3840, minus 480 gives 3360.
// The clip installs at 3360 and reaches its tick 0 on the bar line at 3840. A later call replaces
// the pending clip and its switch point.
bool PlaybackEngine::accept(std::uint64_t package_generation, SwitchMode mode, const PerformanceClip& clip) {
  // Compiled for a stopped or superseded audition.
  if (package_generation != block_generation_) return false;

  if (mode == SwitchMode::AtBarLine && player_.playing) {
    // The new clip's tick 0 lands on the next bar line of the running timeline.
    const double bar = bar_length_ == 0 ? 1.0 : static_cast<double>(bar_length_);
    const double lead = static_cast<double>(clip.lead);
    switch_point_ = (std::floor((absolute_position(player_.position) + lead) / bar) + 1.0) * bar - lead;
    pending_ = clip;
    return false;
  }
  install(clip);
  return true;
}

// The pending install comes first, so that its flush, and any flush for MIDI being turned off,
// goes into the batch ahead of this sample's events.
float PlaybackEngine::audio_step(double tempo, bool midi_output, EventBatch& batch, bool heard) {
  if (pending_ && (!player_.playing || absolute_position(player_.position) >= switch_point_))
    install(*pending_);

  batch.clear();
  if (flush_needed_ || (!midi_output && midi_was_on_)) {
    tracker_.flush(batch);
    flush_needed_ = false;
  }

  EventBatch& dispatched = dispatched_;
  float value = player_.render_sample(tempo, dispatched, heard);
  for (VoiceFade& fade : fades_) {
    if (!fade.running()) continue;
    if (heard) {
      value += fade.render(player_.sample_rate);
    } else {
      fade.skip(player_.sample_rate, 1);
    }
  }

  if (midi_output) {
    if (midi_was_on_) {
      for (std::size_t index = 0; index < dispatched.count; ++index)
        tracker_.route(dispatched.events[index], batch);
    } else {
      // A synthesizer switched in mid-phrase learns the current state instead of this sample's events.
      const EventBatch resume = player_.resume_batch();
      for (std::size_t index = 0; index < resume.count; ++index) tracker_.route(resume.events[index], batch);
    }
  }

  // Only what is still held goes out, so a stop sends its note-offs and rests once.
  if (!player_.playing) tracker_.flush(batch);
  midi_was_on_ = midi_output;
  return value;
}

// Returns 0 whenever the next sample needs audio_step. Otherwise it renders up to limit samples,
// stopping before the first sample that would send an event, end a pass or reach the switch point.
// A stopped player still renders its fades, for limit samples.
std::uint32_t PlaybackEngine::render_quiet(double tempo, bool midi_output, float* heard,
                                           std::uint32_t limit) {
  // A flush, a restatement or an install is audio_step's to do, and so is the flush a stopped
  // player sends for whatever is still held.
  const bool playing = player_.playing;
  if (flush_needed_ || midi_output != midi_was_on_ || (!playing && (pending_ || !tracker_.quiet()))) return 0;

  const double sample_rate = player_.sample_rate;
  const double step = ticks_per_sample(tempo, sample_rate);
  const double change = player_.next_change();
  const bool pending = pending_.has_value();
  // A playing player's sample at `position` dispatches nothing, ends no pass and installs no switch.
  const auto quiet_at = [&](double position) {
    return position < change && !(pending && absolute_position(position) >= switch_point_);
  };
  if (heard == nullptr) {
    // The clock first, then every voice on its own: the same sums, in longer runs.
    std::uint32_t count = limit;
    if (playing) {
      // Voices and fades then skip exactly as many samples as the clock advanced.
      count = static_cast<std::uint32_t>(add_repeatedly(player_.position, step, limit, quiet_at));
      for (PreviewVoice& voice : player_.voices) voice.skip(sample_rate, count);
    }
    for (VoiceFade& fade : fades_) fade.skip(sample_rate, count);
    return count;
  }
  std::uint32_t done = 0;
  for (; done < limit; ++done) {
    float value = 0.0f;
    if (playing) {
      if (!quiet_at(player_.position)) break;
      value = render_pair(player_.voices, sample_rate, &player_.memo);
      player_.position += step;
    }
    for (VoiceFade& fade : fades_) {
      if (fade.running()) value += fade.render(sample_rate);
    }
    heard[done] = value;
  }
  return done;
}

// Idle means nothing plays, waits, fades or needs sending.
bool PlaybackEngine::idle(bool midi_output) const {
  return !player_.playing && !pending_ && !flush_needed_ && midi_output == midi_was_on_ && tracker_.quiet() &&
         !fading();
}

bool PlaybackEngine::fading() const {
  return std::any_of(fades_.begin(), fades_.end(), [](const VoiceFade& fade) { return fade.running(); });
}

// Old voices are faded while the player still counts as playing. The flush closes the MIDI notes
// and controllers of the old clip.
void PlaybackEngine::install(const PerformanceClip& clip) {
  fade_out_voices();
  player_.install(clip);
  pending_.reset();
  flush_needed_ = true;
}

// Ordering the fades by remaining picks a finished fade, which has remaining 0, before cutting a
// running one.
void PlaybackEngine::fade_out_voices() {
  // Unheard voices need no fade: a stopped player renders nothing (a pass that ended cut them
  // already) and MIDI output mutes them.
  if (!player_.playing || midi_was_on_) return;
  const auto& voices = player_.voices;
  if (voices[0].envelope <= 0.0 && voices[1].envelope <= 0.0) return;
  // A free fade has nothing left to render; else the one nearest its end gives way.
  const auto slot =
      std::min_element(fades_.begin(), fades_.end(),
                       [](const VoiceFade& a, const VoiceFade& b) { return a.remaining < b.remaining; });
  slot->start(voices, fade_samples_);
}

// Gives a timeline that keeps going across wraps: with length 1920, 2 loops and position 100, it
// returns 3940.
double PlaybackEngine::absolute_position(double position) const {
  return static_cast<double>(player_.clip.length) * static_cast<double>(player_.loops) + position;
}

}  // namespace sorto
