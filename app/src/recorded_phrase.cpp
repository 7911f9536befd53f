/*
 * Turns captured MIDI note events into a phrase. pair_notes matches each note-on with its end, in
 * ticks. recorded_phrase snaps the notes to the grid, lets later notes win overlaps, and shifts
 * everything so the first note lands in the first bar. recorded_motif_name picks the first
 * numbered name no motif uses yet.
 */
#include "sorto/app/recorded_phrase.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "sorto/text.hpp"

namespace sorto {
namespace {

constexpr std::string_view RECORDED_MOTIF = "Recorded motif {}";
constexpr std::size_t MIDI_KEYS = 128;

// A played note in ticks, before snapping; `order` is when its note-on came.
struct Played {
  double start = 0;
  double end = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  std::size_t order = 0;
};

std::vector<Played> pair_notes(std::span<const CapturedNote> notes, const RecordingShape& shape) {
  std::vector<Played> played;
  std::array<std::optional<std::size_t>, MIDI_KEYS> open{};
  const auto ticks = [&](std::uint64_t sample) {
    return static_cast<double>(sample) * shape.ticks_per_sample;
  };
  for (const CapturedNote& note : notes) {
    // key % MIDI_KEYS keeps an out-of-range key inside the table.
    std::optional<std::size_t>& held = open[note.key % MIDI_KEYS];
    // A repeated note-on ends the note it repeats.
    if (held) played[*held].end = ticks(note.sample);
    held.reset();
    // Velocity 0 ends the held note without starting a new one; a note that is never ended lasts
    // until shape.end.
    if (note.velocity > 0) {
      held = played.size();
      played.push_back({ticks(note.sample), ticks(shape.end), note.key, note.velocity, played.size()});
    }
  }
  return played;
}

Tick snap(double ticks, Tick grid) {
  const double steps = std::round(ticks / grid);
  // Rounds to the nearest grid step and caps the result at twice MAX_PHRASE_TICKS; e.g. grid 120
  // and 250 ticks give 2 steps, so 240.
  return static_cast<Tick>(std::min(steps * grid, static_cast<double>(MAX_PHRASE_TICKS) * 2));
}

}  // namespace

Phrase recorded_phrase(std::span<const CapturedNote> notes, const RecordingShape& shape) {
  const Tick grid = std::max<Tick>(shape.grid, 1);
  std::vector<Played> played = pair_notes(notes, shape);
  std::vector<Note> snapped;
  std::vector<std::size_t> order;
  for (const Played& note : played) {
    const Tick start = snap(note.start, grid);
    // Each note keeps at least one grid step, even when its start and end snap to the same line.
    const Tick end = std::max<Tick>(snap(note.end, grid), start + grid);
    snapped.push_back(Note{start, end - start, note.pitch, note.velocity});
    order.push_back(note.order);
  }
  std::vector<std::size_t> by_start(snapped.size());
  for (std::size_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
  // Sorted by snapped start, with ties broken by the order the note-ons came in.
  std::sort(by_start.begin(), by_start.end(), [&](std::size_t a, std::size_t b) {
    return snapped[a].start != snapped[b].start ? snapped[a].start < snapped[b].start : order[a] < order[b];
  });

  // The later of two overlapping notes wins: the earlier ends where it starts, or goes.
  Phrase phrase;
  for (std::size_t index : by_start) {
    const Note& note = snapped[index];
    while (!phrase.notes.empty() && phrase.notes.back().start >= note.start) phrase.notes.pop_back();
    if (!phrase.notes.empty() && note_end(phrase.notes.back()) > note.start)
      phrase.notes.back().duration = note.start - phrase.notes.back().start;
    phrase.notes.push_back(note);
  }
  if (phrase.notes.empty()) return phrase;

  const Tick bar = std::max<Tick>(bar_ticks(shape.meter), 1);
  // Rounds the first start down to a whole bar; e.g. with a 1920-tick bar, a first note at 4000
  // gives offset 3840.
  const Tick offset = phrase.notes.front().start / bar * bar;
  for (Note& note : phrase.notes) note.start -= offset;
  phrase.length = note_end(phrase.notes.back());
  if (shape.bars > 0) {
    // With a bar count set, the length also covers the whole recorded span, not only up to the end
    // of the last note.
    const Tick taken = snap(static_cast<double>(shape.end) * shape.ticks_per_sample, grid);
    if (taken > offset) phrase.length = std::max(phrase.length, taken - offset);
  }
  return phrase;
}

std::string recorded_motif_name(const Current& session) {
  for (std::size_t number = 1;; ++number) {
    std::string name = fill(RECORDED_MOTIF, number);
    const bool taken = std::any_of(session.motifs.begin(), session.motifs.end(),
                                   [&](const Motif& motif) { return motif.name == name; });
    if (!taken) return name;
  }
}

}  // namespace sorto
