/*
 * Flattens a storyboard of blocks into one timeline phrase. Each block contributes the notes of
 * its chosen option, shifted by the summed lengths of the blocks before it. Before shifting, the
 * block's join reshapes the end of those notes toward the first note of the next block. Seam
 * passes the block length, beat and half beat to the join helpers. Joins apply only between
 * blocks, never after the last one, and only when the block has notes.
 */
#include "sorto/render.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace sorto {

namespace {

// Pitch and velocity of the next block's first note, which a join leads into.
struct Target {
  std::uint8_t pitch;
  std::uint8_t velocity;
};

struct Seam {
  std::int64_t length;  // block length; signed so that positions before it cannot wrap
  std::int64_t beat;
  std::int64_t half_beat;
};

bool any_lock(const Note& note) { return note.locked || note.pitch_locked || note.rhythm_locked; }

// Returns null when choice is outside options, which includes a block with no options; such a
// block adds no notes but still takes up its length.
const Phrase* chosen_phrase(const Block& block) {
  if (block.choice >= block.options.size()) return nullptr;
  return &block.options[block.choice].phrase;
}

std::optional<Target> first_note_of(const Block& block) {
  const Phrase* phrase = chosen_phrase(block);
  if (phrase == nullptr || phrase->notes.empty()) return std::nullopt;
  return Target{phrase->notes.front().pitch, phrase->notes.front().velocity};
}

// Caller guarantees notes is non-empty. Only the last note is trimmed, and only if it spans the
// point half a beat before the block's end. Example: length 1920, half_beat 240 gives air 1680, so
// a last note at 1440 lasting 480 becomes 240 long.
void breathe(std::vector<Note>& notes, const Seam& seam) {
  Note& last = notes.back();
  // A pitch-only lock does not stop the trim; only a full lock or a rhythm lock does.
  if (last.locked || last.rhythm_locked) return;
  const std::int64_t air = seam.length - seam.half_beat;
  if (last.start < air && note_end(last) > air) last.duration = static_cast<Tick>(air - last.start);
}

// Replaces the block's last beat with two half-beat notes: two scale steps from the target, then
// one step from it.
void pick_up(std::vector<Note>& notes, const Seam& seam, Target target, const ScaleTable& scale) {
  const std::int64_t pickup = seam.length - seam.beat;
  // Negative when the block is shorter than one beat; there is then no last beat to replace.
  if (pickup < 0) return;
  const bool locked_in_last_beat = std::any_of(notes.begin(), notes.end(), [&](const Note& note) {
    return note_end(note) > pickup && any_lock(note);
  });
  if (locked_in_last_beat) return;

  // Used as the direction reference if erasing leaves no notes.
  std::uint8_t coming_from = notes.back().pitch;
  // Notes starting in the last beat go; a note sounding into it is cut to end where the pickup
  // starts.
  std::erase_if(notes, [&](const Note& note) { return note.start >= pickup; });
  if (!notes.empty()) {
    Note& last = notes.back();
    if (note_end(last) > pickup) last.duration = static_cast<Tick>(pickup - last.start);
    coming_from = last.pitch;
  }
  // Walk toward the target from the side the melody comes from.
  const std::int16_t direction = target.pitch < coming_from ? 1 : -1;
  const Tick half_beat = static_cast<Tick>(seam.half_beat);

  Note far;
  far.start = static_cast<Tick>(pickup);
  far.duration = half_beat;
  far.pitch = scale.step(target.pitch, static_cast<std::int16_t>(2 * direction));
  // Softened by 18, and the max with 19 keeps the result at least 1 without unsigned wrap: 100
  // becomes 82, and 10 becomes 1.
  far.velocity = static_cast<std::uint8_t>(std::max<std::uint8_t>(target.velocity, 19) - 18);
  notes.push_back(far);

  Note near;
  near.start = static_cast<Tick>(pickup) + half_beat;
  near.duration = half_beat;
  near.pitch = scale.step(target.pitch, direction);
  // Softened by only 10 (100 becomes 90), so the nearer note is louder than the far one.
  near.velocity = static_cast<std::uint8_t>(std::max<std::uint8_t>(target.velocity, 11) - 10);
  notes.push_back(near);
}

// Retunes the last note to a scale neighbour of the target. When a step in one direction returns
// the target's own pitch, the other neighbour is used.
void approach(std::vector<Note>& notes, Target target, const ScaleTable& scale) {
  Note& last = notes.back();
  if (last.locked || last.pitch_locked) return;
  const std::uint8_t below = scale.step(target.pitch, -1);
  const std::uint8_t above = scale.step(target.pitch, 1);
  if (below == target.pitch) {
    last.pitch = above;
  } else if (above == target.pitch) {
    last.pitch = below;
  } else {
    // Otherwise it takes the side the last note is on: last 72 with target 60 takes the neighbour
    // above.
    last.pitch = last.pitch > target.pitch ? above : below;
  }
}

// Pickup and Approach do nothing when the next block has no chosen notes to aim at.
void apply_join(std::vector<Note>& notes, Join join, const Seam& seam, std::optional<Target> target,
                const ScaleTable& scale) {
  switch (join) {
    case Join::Cut:
      return;
    case Join::Breath:
      breathe(notes, seam);
      return;
    case Join::Pickup:
      if (target) pick_up(notes, seam, *target, scale);
      return;
    case Join::Approach:
      if (target) approach(notes, *target, scale);
      return;
  }
}

// Adds in 64 bits and clamps to Tick's maximum instead of wrapping.
Tick saturating_add(Tick tick, std::uint64_t offset) {
  const std::uint64_t sum = tick + offset;
  return sum > std::numeric_limits<Tick>::max() ? std::numeric_limits<Tick>::max() : static_cast<Tick>(sum);
}

}  // namespace

Result<Phrase> render_storyboard(const Current& session) {
  const std::vector<Block>& blocks = session.blocks;
  if (blocks.empty()) return fail(messages::NO_BLOCKS);

  const Tick bar = bar_ticks(session.settings.meter);
  const Tick beat = beat_ticks(session.settings.meter);
  const ScaleTable scale(session.settings);

  Phrase timeline;
  std::size_t expected = 0;
  for (const Block& block : blocks) {
    // The extra 2 per block is room for the two notes pick_up can add.
    if (const Phrase* phrase = chosen_phrase(block)) expected += phrase->notes.size() + 2;
  }
  timeline.notes.reserve(expected);

  std::vector<Note> notes;  // one block's notes, reshaped by its join
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const Tick length = static_cast<Tick>(block.bars) * bar;
    notes.clear();
    if (const Phrase* phrase = chosen_phrase(block)) notes.assign(phrase->notes.begin(), phrase->notes.end());

    // The last block's join is never applied.
    if (i + 1 < blocks.size() && !notes.empty()) {
      const Seam seam{length, beat, beat / 2};
      apply_join(notes, block.join, seam, first_note_of(blocks[i + 1]), scale);
    }
    for (Note note : notes) {
      note.start = saturating_add(note.start, offset);
      timeline.notes.push_back(note);
    }
    // Advances even for blocks without notes, so later blocks keep their place.
    offset += length;
  }

  if (timeline.notes.empty()) return fail(messages::SILENT_STORY);
  timeline.length = saturating_add(0, offset);
  if (Status valid = validate_phrase(timeline, MAX_BLOCK_NOTES, false); !valid) return fail(valid.error());
  return timeline;
}

}  // namespace sorto
