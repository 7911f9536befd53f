#include "sorto/variation.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sorto/ranking.hpp"

namespace sorto {

RolePreference role_preference(Role role) {
  switch (role) {
    case Role::Statement:
      return {Strategy::Quote, Strategy::NewRhythm, Strategy::ChangedEnding};
    case Role::Answer:
      return {Strategy::CallResponse, Strategy::ChangedEnding, Strategy::DelayedResolution};
    case Role::Departure:
      return {Strategy::LaterPeak, Strategy::NewRhythm, Strategy::FragmentAnswer};
    case Role::Return:
      return {Strategy::HarmonicReturn, Strategy::Quote, Strategy::NegativeSpace};
    case Role::Rest:
      return {Strategy::Silence, Strategy::Silence, Strategy::Silence};
  }
  return {Strategy::Quote, Strategy::Quote, Strategy::Quote};
}

bool is_primary(Role role, Strategy strategy) { return role_preference(role).primary == strategy; }

bool is_secondary(Role role, Strategy strategy) {
  const RolePreference preference = role_preference(role);
  return preference.secondary_a == strategy || preference.secondary_b == strategy;
}

namespace {

// Tiles until the block is full, or until the phrase holds more than `note_cap` notes so that a
// tiny motif in a huge block costs no more than the check that rejects it.
void tile_into(const Phrase& motif, Tick block_length, std::size_t note_cap, std::vector<Note>& out) {
  for (std::uint64_t copy_start = 0; copy_start < block_length; copy_start += motif.length) {
    for (const Note& note : motif.notes) {
      const std::uint64_t start = copy_start + note.start;
      if (start >= block_length) return;
      Note tiled = note;
      tiled.start = static_cast<Tick>(start);
      if (start + note.duration > block_length) {
        if (note.locked || note.rhythm_locked) continue;  // its timing may not change, so it goes
        tiled.duration = block_length - tiled.start;
      }
      out.push_back(tiled);
      if (out.size() > note_cap) return;
    }
    if (motif.length == 0) return;
  }
}

// The pitches a strong note may take: a range of MIDI pitches and a set of pitch classes.
struct PitchChoice {
  int lowest = 0;
  int highest = 127;
  std::uint16_t classes = 0;  // bit n: pitch class n

  bool allows(int pitch) const {
    return pitch >= lowest && pitch <= highest && ((classes >> (pitch % 12)) & 1u) != 0;
  }

  // The allowed pitch nearest to `reference`, the lower one on equal distance; -1 when none is.
  // Only the range can hold one, so the search ends where both sides have left it.
  int nearest(int reference) const {
    for (int distance = 0; reference - distance >= lowest || reference + distance <= highest; ++distance) {
      if (allows(reference - distance)) return reference - distance;
      if (allows(reference + distance)) return reference + distance;
    }
    return -1;
  }
};

// Tells whether a tick is a multiple of a fixed count without dividing, as every note of every
// try asks whether it sits on a beat. With count = odd × 2^shift, a tick is a multiple when its
// low `shift` bits are clear and the rest times the inverse of `odd` modulo 2^32 is at most
// (2^32 − 1) / odd: multiplying by the inverse maps the multiples of `odd` onto 0 to that bound.
class MultipleOf {
 public:
  explicit MultipleOf(Tick count) {
    while (count % 2 == 0) {
      count /= 2;
      ++shift_;
    }
    inverse_ = count;  // right in the lowest 3 bits; each step doubles the right bits
    for (int i = 0; i < 4; ++i) inverse_ *= 2 - count * inverse_;
    bound_ = std::numeric_limits<std::uint32_t>::max() / count;
  }
  bool operator()(Tick tick) const {
    const std::uint32_t low_bits = (std::uint32_t{1} << shift_) - 1;
    return (tick & low_bits) == 0 && static_cast<std::uint32_t>((tick >> shift_) * inverse_) <= bound_;
  }

 private:
  unsigned shift_ = 0;
  std::uint32_t inverse_ = 1;
  std::uint32_t bound_ = 0;
};

// Everything about the block that stays the same across the 24 tries.
struct BlockContext {
  BlockContext(const Phrase& motif_, Role role_, Tick length_, Tick block_start_, bool last_sounding_,
               const Settings& settings_, const Harmony& harmony_)
      : motif(motif_),
        role(role_),
        length(length_),
        block_start(block_start_),
        last_sounding(last_sounding_),
        closing(last_sounding_ || role_ == Role::Return),
        settings(settings_),
        harmony(harmony_),
        scale(settings_),
        beat(beat_ticks(settings_.meter)),
        on_beat(beat),
        half_beat(beat / 2),
        quarter_beat(beat / 4),
        displacement(beat / 4 + beat * settings_.variation / 400),
        peak_lift(static_cast<std::int16_t>(3 + settings_.variation / 25)) {
    for (std::uint8_t pitch_class = 0; pitch_class < 12; ++pitch_class) {
      if (in_scale(settings, pitch_class)) key_classes |= static_cast<std::uint16_t>(1u << pitch_class);
    }
  }

  // Chord tones sounding at a storyboard tick, or 0 in a gap or without harmony. The harmony
  // is validated, so its spans are sorted and disjoint and a binary search finds the only match.
  std::uint16_t chord_at(Tick position) const {
    if (harmony.length == 0 || harmony.spans.empty()) return 0;
    const Tick offset = position % harmony.length;
    auto after = std::upper_bound(harmony.spans.begin(), harmony.spans.end(), offset,
                                  [](Tick tick, const HarmonySpan& span) { return tick < span.start; });
    if (after == harmony.spans.begin()) return 0;
    const HarmonySpan& span = *std::prev(after);
    return offset - span.start < span.duration ? span.tones : 0;
  }

  const Phrase& motif;
  Role role;
  Tick length;
  Tick block_start;
  bool last_sounding;
  bool closing;
  const Settings& settings;
  const Harmony& harmony;
  ScaleTable scale;
  Tick beat;
  MultipleOf on_beat;
  Tick half_beat;
  Tick quarter_beat;
  Tick displacement;
  std::int16_t peak_lift;
  std::uint16_t key_classes = 0;
};

struct Attempt {
  Strategy strategy;
  unsigned variant;  // 0, 1 or 2
};

// The part of the variant that the stages below read for a strategy. Two tries of one
// strategy that agree on it build the same phrase, and offering that phrase again leaves the
// pool as it is, so it is built once.
unsigned variant_in_use(Attempt attempt, bool preserve_rhythm) {
  switch (attempt.strategy) {
    case Strategy::ChangedEnding:  // how far the second half steps down
      return attempt.variant;
    case Strategy::NegativeSpace:  // which notes stay
      return preserve_rhythm ? 0 : attempt.variant;
    case Strategy::NewRhythm:  // which notes move early, are halved or get a pickup
    case Strategy::FragmentAnswer:
    case Strategy::CallResponse:
      return preserve_rhythm ? 0 : attempt.variant % 2;
    default:
      return 0;
  }
}

std::uint64_t block_seed(const Settings& settings, std::uint64_t take, Tick block_start) {
  const std::uint64_t bar_index = block_start / bar_ticks(settings.meter);
  return settings.seed + take * 1000003u + bar_index * 15485863u + 0x9E3779B97F4A7C15u;
}

unsigned draw_variant(std::uint64_t base, std::size_t slot, std::size_t attempt) {
  std::uint64_t z = base + slot * 7919u + attempt * 104729u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z = z ^ (z >> 31);
  return static_cast<unsigned>(z % 3);
}

bool has_lock(const Note& note) { return note.locked || note.pitch_locked || note.rhythm_locked; }

void drop_notes(const BlockContext& block, Attempt attempt, std::vector<Note>& notes) {
  const bool drops = attempt.strategy == Strategy::NegativeSpace ||
                     (!block.closing && (attempt.strategy == Strategy::FragmentAnswer ||
                                         attempt.strategy == Strategy::CallResponse));
  if (!drops) return;
  const std::size_t n = notes.size();
  std::size_t kept = 0;
  for (std::size_t index = 0; index < n; ++index) {
    const Note& note = notes[index];
    bool keep = true;
    if (!has_lock(note)) {
      switch (attempt.strategy) {
        case Strategy::NegativeSpace:
          keep = index == 0 || index == n - 1 || (index + attempt.variant) % 3 == 0;
          break;
        case Strategy::FragmentAnswer:
          keep = block.closing || note.start < std::max(block.length / 2, block.motif.length / 2);
          break;
        case Strategy::CallResponse:
          keep = block.closing || note.start < block.length / 2;
          break;
        default:
          break;
      }
    }
    if (!keep) continue;
    if (kept != index) notes[kept] = note;
    ++kept;
  }
  notes.resize(kept);
}

// The scale steps of a note in the first half (tiled index below half the tiled count) or in
// the second half.
std::int16_t scale_steps(const BlockContext& block, Attempt attempt, bool first_half) {
  switch (attempt.strategy) {
    case Strategy::ChangedEnding:
      return first_half ? 0 : static_cast<std::int16_t>(-static_cast<int>(attempt.variant + 1));
    case Strategy::LaterPeak:
      if (block.role == Role::Departure) return block.peak_lift;
      return first_half ? 2 : 0;
    case Strategy::DelayedResolution:
      return block.closing ? 0 : 1;
    case Strategy::HarmonicReturn:
      return block.role == Role::Departure ? 2 : 0;
    default:
      return 0;
  }
}

// Stage B without steps: the pitch pulled into the register and the scale, the velocity accented.
void snap_and_accent(const BlockContext& block, std::vector<Note>& notes) {
  const std::int16_t role_accent = block.role == Role::Departure ? 6 : (block.closing ? -3 : 0);
  for (Note& note : notes) {
    if (note.locked) continue;
    if (!note.pitch_locked) note.pitch = block.scale.step(note.pitch, 0);
    const std::int16_t beat_accent = block.on_beat(note.start) ? 5 : -5;
    const std::int16_t velocity = static_cast<std::int16_t>(note.velocity + beat_accent + role_accent);
    note.velocity = static_cast<std::uint8_t>(std::clamp<std::int16_t>(velocity, 1, 127));
  }
}

// The pitches of stage B for a strategy that steps, on notes already snapped and accented (the
// accent does not depend on the steps). No such strategy drops a note in stage A, so note k is
// tiled note k, and its pitch is stepped from the tiled one.
void step_pitches(const BlockContext& block, Attempt attempt, const std::vector<Note>& tiled,
                  std::vector<Note>& notes) {
  const std::int16_t first_steps = scale_steps(block, attempt, true);
  const std::int16_t second_steps = scale_steps(block, attempt, false);
  const std::size_t half = tiled.size() / 2;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& source = tiled[k];
    if (source.locked || source.pitch_locked) continue;
    notes[k].pitch = block.scale.step(source.pitch, k < half ? first_steps : second_steps);
  }
}

bool moves_onsets(Strategy strategy) {
  return strategy == Strategy::NewRhythm || strategy == Strategy::FragmentAnswer ||
         strategy == Strategy::CallResponse;
}

// Whether stage C can change a note for this strategy. The others keep every onset and aim at
// every note's own length; the tiled phrase never overlaps (the motif is valid, and a copy starts
// where the one before may end at the latest), so each note already fits before the next one.
bool changes_timing(Strategy strategy) {
  return moves_onsets(strategy) || strategy == Strategy::NegativeSpace;
}

Tick target_duration(const BlockContext& block, Attempt attempt, const Note& note, bool odd) {
  switch (attempt.strategy) {
    case Strategy::FragmentAnswer:
    case Strategy::NegativeSpace:
      return std::min(block.half_beat, note.duration);
    case Strategy::NewRhythm:
      return odd ? note.duration / 2 : note.duration;
    case Strategy::CallResponse:
      return note.start < block.length / 2 ? note.duration : note.duration + block.half_beat;
    default:
      return note.duration;
  }
}

void adjust_timing(const BlockContext& block, Attempt attempt, std::vector<Note>& notes) {
  const bool shift = moves_onsets(attempt.strategy);
  Tick previous_end = 0;  // of the previous note as already adjusted
  for (std::size_t k = 0; k < notes.size(); ++k) {
    Note& note = notes[k];
    if (!note.locked && !note.rhythm_locked) {
      const Tick next = k + 1 < notes.size() ? notes[k + 1].start : block.length;
      const bool odd = (k + attempt.variant) % 2 == 1;
      if (shift) {
        const Tick shifted = odd ? (note.start > block.displacement ? note.start - block.displacement : 0)
                                 : note.start + block.displacement;
        const Tick latest = std::max(previous_end, next > 0 ? next - 1 : 0);
        note.start = std::clamp(shifted, previous_end, latest);
      }
      const Tick target = std::max<Tick>(target_duration(block, attempt, note, odd), 1);
      const Tick room = next > note.start ? next - note.start : 1;
      note.duration = std::min(room, target);
    }
    previous_end = note_end(note);
  }
}

struct Workspace {
  explicit Workspace(std::size_t tiled_count) {
    pickups.reserve(tiled_count);
    merged.reserve(2 * tiled_count);
  }
  std::vector<Note> pickups;
  std::vector<Note> merged;
};

void add_pickups(const BlockContext& block, Attempt attempt, std::vector<Note>& notes, Workspace& work) {
  work.pickups.clear();
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& note = notes[k];
    if (has_lock(note)) continue;
    const std::uint64_t end = note_end(note);
    const Tick next = k + 1 < notes.size() ? notes[k + 1].start : block.length;
    if (next < end + block.beat || k % 2 != attempt.variant % 2) continue;
    Note pickup;
    pickup.start = static_cast<Tick>(end + block.quarter_beat);
    pickup.duration = block.quarter_beat;
    pickup.pitch = note.pitch;
    pickup.velocity = static_cast<std::uint8_t>(std::max(note.velocity - 12, 1));
    work.pickups.push_back(pickup);
  }
  if (work.pickups.empty()) return;
  // Both lists are already in onset order, and merge takes the first list's note on equal
  // starts, so this equals appending the pickups and sorting stably by start.
  work.merged.clear();
  std::merge(notes.begin(), notes.end(), work.pickups.begin(), work.pickups.end(),
             std::back_inserter(work.merged), [](const Note& a, const Note& b) { return a.start < b.start; });
  notes.swap(work.merged);
}

// Keeps the up/down shape of the reference contour (the pitches before this stage) around note
// k: towards the previous note as already re-pitched, towards the next note as it was. Notes
// change in order, so note k and the next one still hold their reference pitches; the previous
// one's is passed in.
void follow_contour(std::uint8_t previous_reference, const std::vector<Note>& notes, std::size_t k,
                    PitchChoice& choice) {
  const auto keep_side = [&](std::uint8_t own, std::uint8_t neighbour_before, int neighbour_now) {
    if (own >= neighbour_before) choice.lowest = std::max(choice.lowest, neighbour_now);
    if (own <= neighbour_before) choice.highest = std::min(choice.highest, neighbour_now);
  };
  const std::uint8_t own = notes[k].pitch;
  if (k > 0) keep_side(own, previous_reference, notes[k - 1].pitch);
  if (k + 1 < notes.size()) keep_side(own, notes[k + 1].pitch, notes[k + 1].pitch);
}

void fit_strong_note(const BlockContext& block, Attempt attempt, std::vector<Note>& notes, std::size_t k,
                     std::uint8_t previous_reference) {
  const Settings& settings = block.settings;
  const std::uint16_t root_class = static_cast<std::uint16_t>(1u << settings.root);
  Note& note = notes[k];
  if (note.locked || note.pitch_locked) return;
  const Tick position = note.start + block.block_start;
  const bool last = k + 1 == notes.size();
  if (!block.on_beat(position) && !last) return;

  const bool avoid_rest = last && (block.last_sounding ? settings.ending == Ending::Open
                                                       : attempt.strategy == Strategy::DelayedResolution ||
                                                             block.role == Role::Statement);
  const bool resolve = last && block.last_sounding && settings.ending == Ending::Resolve;
  const std::uint16_t chord = block.chord_at(position);
  PitchChoice choice{settings.low, settings.high, 0};
  if (chord != 0) {
    choice.classes = avoid_rest ? static_cast<std::uint16_t>(block.key_classes & ~chord) : chord;
  } else if (avoid_rest) {
    choice.classes = static_cast<std::uint16_t>(block.key_classes & ~root_class);
  } else if (resolve) {
    choice.classes = root_class;
  }
  if (choice.classes == 0) return;
  if (settings.preserve_contour) follow_contour(previous_reference, notes, k, choice);

  const std::uint8_t reference =
      attempt.strategy == Strategy::HarmonicReturn && resolve && !block.motif.notes.empty()
          ? block.motif.notes.back().pitch
          : note.pitch;
  const int pitch = choice.nearest(reference);
  if (pitch >= 0) note.pitch = static_cast<std::uint8_t>(pitch);
}

void fit_strong_notes(const BlockContext& block, Attempt attempt, std::vector<Note>& notes) {
  std::uint8_t previous_reference = 0;
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const std::uint8_t reference = notes[k].pitch;
    fit_strong_note(block, attempt, notes, k, previous_reference);
    previous_reference = reference;
  }
}

// The tiled phrase, and the same after stage B without steps. That stage treats each note on its
// own and changes no onset or lock, which is all stage A looks at; so it may come first, and it
// is the same for every try: a try that steps notes only changes their pitches afterwards.
struct TiledNotes {
  std::vector<Note> notes;
  std::vector<Note> snapped;
};

// One try: a copy of the tiled phrase through the stages in order.
void build_variant(const BlockContext& block, Attempt attempt, const TiledNotes& tiled,
                   std::vector<Note>& notes, Workspace& work) {
  notes.assign(tiled.snapped.begin(), tiled.snapped.end());
  const bool free_rhythm = !block.settings.preserve_rhythm;
  if (free_rhythm) drop_notes(block, attempt, notes);
  if (scale_steps(block, attempt, true) != 0 || scale_steps(block, attempt, false) != 0)
    step_pitches(block, attempt, tiled.notes, notes);
  if (free_rhythm && changes_timing(attempt.strategy)) adjust_timing(block, attempt, notes);
  if (free_rhythm && attempt.strategy == Strategy::NewRhythm) add_pickups(block, attempt, notes, work);
  fit_strong_notes(block, attempt, notes);
}

std::string explanation_for(Strategy strategy, const Harmony& harmony) {
  std::string text(STRATEGY_EXPLANATIONS[static_cast<std::size_t>(strategy)]);
  if (!harmony.spans.empty()) text += HARMONY_SUFFIX;
  return text;
}

bool sounds_same(const Phrase& option, const Phrase& phrase) {
  return option.length == phrase.length && option.notes.size() == phrase.notes.size() &&
         std::equal(option.notes.begin(), option.notes.end(), phrase.notes.begin(), same_sound);
}

bool replaces(Role role, Strategy older, Strategy newer) {
  if (is_primary(role, older)) return false;
  if (is_primary(role, newer)) return true;
  return is_secondary(role, newer) && !is_secondary(role, older);
}

// What step 9 compares (length, onsets, durations and pitches) folded into one number, so that a
// new phrase is compared note by note only with options that may sound the same.
std::uint64_t sound_digest(const Phrase& phrase) {
  std::uint64_t digest = (std::uint64_t{phrase.length} << 32) ^ phrase.notes.size();
  for (const Note& note : phrase.notes) {
    const std::uint64_t sound =
        (std::uint64_t{note.start} << 32) ^ (std::uint64_t{note.duration} << 8) ^ note.pitch;
    digest = std::rotl(digest, 7) ^ sound;
  }
  return digest;
}

// The options so far. A replacement sounds the same as the option it replaces, so the digests
// stay valid.
struct Pool {
  std::vector<Candidate> options;
  std::vector<std::uint64_t> digests;
  std::vector<std::size_t> names;  // of each option's sound, for the distances its kind keeps
};

// Adds a finished phrase to the pool; a phrase the pool already sounds keeps only the
// option that suits the role better, in the older option's place.
// A phrase passed as an rvalue is moved into the pool, any other copied.
template <typename PhraseRef>
void offer(Pool& pool, Role role, Strategy strategy, PhraseRef&& phrase, std::uint64_t digest,
           std::size_t name, const Harmony& harmony) {
  std::size_t older = 0;
  while (older < pool.options.size() &&
         (pool.digests[older] != digest || !sounds_same(pool.options[older].phrase, phrase))) {
    ++older;
  }
  if (older == pool.options.size()) {
    pool.options.push_back(
        Candidate{strategy, explanation_for(strategy, harmony), std::forward<PhraseRef>(phrase)});
    pool.digests.push_back(digest);
    pool.names.push_back(name);
  } else if (Candidate& option = pool.options[older]; replaces(role, option.strategy, strategy)) {
    option.strategy = strategy;
    option.explanation = explanation_for(strategy, harmony);
    option.phrase.notes.assign(phrase.notes.begin(), phrase.notes.end());
  }
}

// One try's phrase, built once for every block of its kind; or why it joins no pool.
struct BuiltTry {
  enum class State : std::uint8_t { Unbuilt, Skipped, Invalid, Ready };
  State state = State::Unbuilt;
  Phrase phrase;
  std::uint64_t digest = 0;
  std::string error;  // of the failed check, when Invalid
};

void build_try(const BlockContext& block, Attempt attempt, const TiledNotes& tiled, Workspace& work,
               BuiltTry& out) {
  out.phrase.length = block.length;
  build_variant(block, attempt, tiled, out.phrase.notes, work);
  if (out.phrase.notes.empty() || out.phrase.notes.size() > MAX_BLOCK_NOTES) {
    out.state = BuiltTry::State::Skipped;
  } else if (Status valid = validate_phrase(out.phrase, MAX_BLOCK_NOTES, false); !valid) {
    out.state = BuiltTry::State::Invalid;
    out.error = valid.error();
  } else {
    out.state = BuiltTry::State::Ready;
    out.digest = sound_digest(out.phrase);
  }
}

// Where a block starts, as far as its builds can tell: they read the storyboard tick of a note
// (its start plus the block's) only to ask whether it is on a beat and which chord sounds there.
struct StartSeen {
  Tick in_beat = 0;
  Tick in_harmony = 0;
  // A note's storyboard tick is computed in 32 bits; a block where that could wrap is not
  // compared by its remainders, and shares with no other.
  bool comparable = false;

  StartSeen() = default;
  StartSeen(Tick block_start, Tick length, const Settings& settings, const Harmony& harmony) {
    const Tick beat = beat_ticks(settings.meter);
    in_beat = beat == 0 ? block_start : block_start % beat;
    in_harmony = harmony.length == 0 ? 0 : block_start % harmony.length;
    comparable = std::uint64_t{block_start} + length <= std::numeric_limits<Tick>::max();
  }
  bool operator==(const StartSeen&) const = default;
};

}  // namespace

struct BuiltPhrases::Block {
  // What the builds read of the block.
  Phrase motif;
  Role role = Role::Statement;
  Tick length = 0;
  StartSeen start;
  bool last_sounding = false;
  Settings settings;
  Harmony harmony;

  bool tiled_once = false;
  bool too_dense = false;
  Phrase tiled;
  std::uint64_t tiled_digest = 0;
  TiledNotes tiled_notes;
  // By slot in STRATEGY_ORDER and the part of the variant in use.
  std::array<BuiltTry, STRATEGY_ORDER.size() * 3> tries;
  // Between the sounds named QUOTE_NAME (the tiled motif) and try_name() of the tries.
  // Made when a second block takes this kind: a kind seen once would only pay for the table.
  std::unique_ptr<KnownDistances> distances;

  static constexpr std::size_t QUOTE_NAME = 0;
  static std::size_t try_name(std::size_t try_index) { return 1 + try_index; }
};

BuiltPhrases::BuiltPhrases() = default;
BuiltPhrases::~BuiltPhrases() = default;

BuiltPhrases::Block& BuiltPhrases::block(const Phrase& motif, Role role, Tick length, Tick block_start,
                                         bool last_sounding, const Settings& settings,
                                         const Harmony& harmony) {
  const StartSeen start(block_start, length, settings, harmony);
  if (start.comparable) {
    for (const std::unique_ptr<Block>& known : blocks_) {
      if (known->start == start && known->role == role && known->length == length &&
          known->last_sounding == last_sounding && known->settings == settings && known->harmony == harmony &&
          known->motif == motif) {
        if (!known->distances) known->distances = std::make_unique<KnownDistances>();
        return *known;
      }
    }
  }
  Block& added = *blocks_.emplace_back(std::make_unique<Block>());
  added.motif = motif;
  added.role = role;
  added.length = length;
  added.start = start;
  added.last_sounding = last_sounding;
  added.settings = settings;
  added.harmony = harmony;
  return added;
}

namespace {

// The motif as written, tiled; its explanation says nothing of the harmony.
Candidate quote_option(Phrase tiled) {
  return Candidate{Strategy::Quote,
                   std::string(STRATEGY_EXPLANATIONS[static_cast<std::size_t>(Strategy::Quote)]),
                   std::move(tiled)};
}

std::vector<Candidate> silence_option(Tick length) {
  const std::size_t silence = static_cast<std::size_t>(Strategy::Silence);
  return {Candidate{Strategy::Silence, std::string(STRATEGY_EXPLANATIONS[silence]), Phrase{{}, length}}};
}

Status validate_material(const Phrase& motif, const Harmony& harmony) {
  if (Status valid = validate_phrase(motif, MAX_MOTIF_NOTES, false); !valid) return valid;
  return validate_harmony(harmony);
}

// The motif tiled over the block, before and after the stage every try shares; once per kind.
void tile_once(const BlockContext& block, BuiltPhrases::Block& kind) {
  kind.tiled_once = true;
  const Phrase& motif = block.motif;
  Phrase& tiled = kind.tiled;
  tiled.length = block.length;
  const std::uint64_t copies = (std::uint64_t{block.length} + motif.length - 1) / motif.length;
  tiled.notes.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(MAX_BLOCK_NOTES + 1, copies * motif.notes.size())));
  tile_into(motif, block.length, MAX_BLOCK_NOTES, tiled.notes);
  if (tiled.notes.size() > MAX_BLOCK_NOTES) {
    kind.too_dense = true;
    return;
  }
  kind.tiled_digest = sound_digest(tiled);
  kind.tiled_notes = TiledNotes{tiled.notes, tiled.notes};
  snap_and_accent(block, kind.tiled_notes.snapped);
}

}  // namespace

Phrase tile_motif(const Phrase& motif, Tick block_length) {
  Phrase tiled;
  tiled.length = block_length;
  tile_into(motif, block_length, static_cast<std::size_t>(-1), tiled.notes);
  return tiled;
}

// Builds every try itself and moves the phrases into the pool: for a block that shares with no
// other, keeping them would cost more than it saves.
Result<std::vector<Candidate>> generate_options(const Phrase& motif, Role role, std::uint8_t bars,
                                                Tick block_start, bool last_sounding, std::uint64_t take,
                                                const Settings& settings, const Harmony& harmony) {
  if (Status valid = validate_settings(settings); !valid) return fail(valid.error());
  const Tick length = static_cast<Tick>(bars) * bar_ticks(settings.meter);
  if (role == Role::Rest) return silence_option(length);
  if (Status valid = validate_material(motif, harmony); !valid) return fail(valid.error());

  Phrase tiled;
  tiled.length = length;
  const std::uint64_t copies = (std::uint64_t{length} + motif.length - 1) / motif.length;
  tiled.notes.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(MAX_BLOCK_NOTES + 1, copies * motif.notes.size())));
  tile_into(motif, length, MAX_BLOCK_NOTES, tiled.notes);
  if (tiled.notes.size() > MAX_BLOCK_NOTES) return fail(messages::MOTIF_TOO_DENSE);

  const BlockContext block(motif, role, length, block_start, last_sounding, settings, harmony);
  TiledNotes tiled_notes{tiled.notes, tiled.notes};
  snap_and_accent(block, tiled_notes.snapped);
  Workspace work(tiled.notes.size());
  const std::size_t variant_capacity = 2 * tiled.notes.size();
  Phrase variant_phrase;
  variant_phrase.length = length;
  variant_phrase.notes.reserve(variant_capacity);

  Pool pool;
  pool.options.reserve(1 + STRATEGY_ORDER.size() * 3);
  pool.digests.reserve(pool.options.capacity());
  pool.digests.push_back(sound_digest(tiled));
  pool.options.push_back(quote_option(std::move(tiled)));
  const std::uint64_t base = block_seed(settings, take, block_start);
  for (std::size_t slot = 0; slot < STRATEGY_ORDER.size(); ++slot) {
    std::array<bool, 3> built{};
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
      const Attempt current{STRATEGY_ORDER[slot], draw_variant(base, slot, attempt)};
      bool& done = built[variant_in_use(current, settings.preserve_rhythm)];
      if (done) continue;
      done = true;
      build_variant(block, current, tiled_notes, variant_phrase.notes, work);
      if (variant_phrase.notes.empty() || variant_phrase.notes.size() > MAX_BLOCK_NOTES) continue;
      if (Status valid = validate_phrase(variant_phrase, MAX_BLOCK_NOTES, false); !valid)
        return fail(valid.error());
      const std::uint64_t digest = sound_digest(variant_phrase);
      offer(pool, role, current.strategy, std::move(variant_phrase), digest, 0, harmony);
      // The pool may have taken the notes: the next try starts from a fresh phrase.
      variant_phrase = Phrase{{}, length};
      variant_phrase.notes.reserve(variant_capacity);
    }
  }
  return select_options(std::move(pool.options), role);
}

Result<std::vector<Candidate>> generate_options(const Phrase& motif, Role role, std::uint8_t bars,
                                                Tick block_start, bool last_sounding, std::uint64_t take,
                                                const Settings& settings, const Harmony& harmony,
                                                BuiltPhrases& built) {
  if (Status valid = validate_settings(settings); !valid) return fail(valid.error());
  const Tick length = static_cast<Tick>(bars) * bar_ticks(settings.meter);
  if (role == Role::Rest) return silence_option(length);
  if (Status valid = validate_material(motif, harmony); !valid) return fail(valid.error());

  BuiltPhrases::Block& kind = built.block(motif, role, length, block_start, last_sounding, settings, harmony);
  // The context and workspace are made only when this block builds something itself.
  std::optional<BlockContext> context;
  const auto block = [&]() -> const BlockContext& {
    if (!context) context.emplace(motif, role, length, block_start, last_sounding, settings, harmony);
    return *context;
  };
  if (!kind.tiled_once) tile_once(block(), kind);
  if (kind.too_dense) return fail(messages::MOTIF_TOO_DENSE);
  std::optional<Workspace> work;

  Pool pool;
  pool.options.reserve(1 + STRATEGY_ORDER.size() * 3);
  pool.digests.reserve(pool.options.capacity());
  pool.names.reserve(pool.options.capacity());
  pool.options.push_back(quote_option(kind.tiled));
  pool.digests.push_back(kind.tiled_digest);
  pool.names.push_back(BuiltPhrases::Block::QUOTE_NAME);
  const std::uint64_t base = block_seed(settings, take, block_start);
  for (std::size_t slot = 0; slot < STRATEGY_ORDER.size(); ++slot) {
    std::array<bool, 3> offered{};
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
      const Attempt current{STRATEGY_ORDER[slot], draw_variant(base, slot, attempt)};
      const unsigned in_use = variant_in_use(current, settings.preserve_rhythm);
      if (offered[in_use]) continue;
      offered[in_use] = true;
      const std::size_t try_index = slot * 3 + in_use;
      BuiltTry& tried = kind.tries[try_index];
      if (tried.state == BuiltTry::State::Unbuilt) {
        if (!work) work.emplace(kind.tiled.notes.size());
        build_try(block(), current, kind.tiled_notes, *work, tried);
      }
      if (tried.state == BuiltTry::State::Skipped) continue;
      if (tried.state == BuiltTry::State::Invalid) return fail(tried.error);
      offer(pool, role, current.strategy, tried.phrase, tried.digest,
            BuiltPhrases::Block::try_name(try_index), harmony);
    }
  }
  if (!kind.distances) return select_options(std::move(pool.options), role);
  return select_options(std::move(pool.options), role, pool.names, *kind.distances);
}

}  // namespace sorto
