#include "sorto/ranking.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace sorto {

namespace {

constexpr std::size_t MAX_PICKS = 3;
constexpr std::uint32_t PRIMARY_BONUS = 300;
constexpr std::uint32_t SECONDARY_BONUS = 240;

bool by_start(const Note& a, const Note& b) { return a.start < b.start; }

// The notes in onset order. A phrase already in that order (every phrase the engine builds) is
// used as it is; otherwise a stable sort keeps notes sharing a start in their stored order.
std::span<const Note> in_onset_order(const Phrase& phrase, std::vector<Note>& sorted_copy) {
  if (std::is_sorted(phrase.notes.begin(), phrase.notes.end(), by_start)) return phrase.notes;
  sorted_copy = phrase.notes;
  std::stable_sort(sorted_copy.begin(), sorted_copy.end(), by_start);
  return sorted_copy;
}

bool onsets_strictly_rise(const std::vector<Note>& notes) {
  return std::adjacent_find(notes.begin(), notes.end(),
                            [](const Note& a, const Note& b) { return a.start >= b.start; }) == notes.end();
}

// What a note of A costs against the note of B at the same start.
std::uint64_t shared_onset_cost(const Note& note, const Note& other) {
  const std::uint32_t pitch_gap =
      note.pitch > other.pitch ? note.pitch - other.pitch : other.pitch - note.pitch;
  const Tick duration_gap =
      note.duration > other.duration ? note.duration - other.duration : other.duration - note.duration;
  return 3 * std::min<std::uint32_t>(pitch_gap, 12) + std::min<Tick>(duration_gap / 60, 24);
}

std::uint32_t scaled_distance(std::uint64_t cost, std::uint64_t missing, std::size_t a_count,
                              std::size_t b_count) {
  const std::uint64_t count = std::max<std::uint64_t>({a_count, b_count, 1});
  return static_cast<std::uint32_t>((10 * cost + 1000 * missing) / count);
}

std::uint32_t role_bonus(Role role, Strategy strategy) {
  if (is_primary(role, strategy)) return PRIMARY_BONUS;
  if (is_secondary(role, strategy)) return SECONDARY_BONUS;
  return 0;
}

// `a_rises` and `b_rises` tell whether the phrases' onsets strictly rise.
std::uint32_t distance(const Phrase& a, bool a_rises, const Phrase& b, bool b_rises) {
  // Phrases that are valid (every one the engine builds) have one note per start at most, in
  // order: then one walk through both finds every shared start.
  if (a_rises && b_rises) {
    std::uint64_t cost = 0;
    std::uint64_t missing = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.notes.size() && j < b.notes.size()) {
      const Note& note = a.notes[i];
      const Note& other = b.notes[j];
      if (note.start < other.start) {
        cost += 100;
        ++i;
      } else if (note.start > other.start) {
        ++missing;
        ++j;
      } else {
        cost += shared_onset_cost(note, other);
        ++i;
        ++j;
      }
    }
    cost += 100 * (a.notes.size() - i);
    missing += b.notes.size() - j;
    return scaled_distance(cost, missing, a.notes.size(), b.notes.size());
  }

  std::vector<Note> a_copy;
  std::vector<Note> b_copy;
  const std::span<const Note> a_notes = in_onset_order(a, a_copy);
  const std::span<const Note> b_notes = in_onset_order(b, b_copy);

  // Where B holds several notes at one start, a note of A at that start is compared with the
  // first of them in B's stored order: the one an index by onset keeps when it is built in order.
  std::uint64_t cost = 0;
  std::size_t j = 0;
  for (const Note& note : a_notes) {
    while (j < b_notes.size() && b_notes[j].start < note.start) ++j;
    if (j < b_notes.size() && b_notes[j].start == note.start) {
      cost += shared_onset_cost(note, b_notes[j]);
    } else {
      cost += 100;
    }
  }

  std::uint64_t missing = 0;
  std::size_t i = 0;
  for (const Note& note : b_notes) {
    while (i < a_notes.size() && a_notes[i].start < note.start) ++i;
    if (i == a_notes.size() || a_notes[i].start != note.start) ++missing;
  }
  return scaled_distance(cost, missing, a_notes.size(), b_notes.size());
}

}  // namespace

std::uint32_t phrase_distance(const Phrase& a, const Phrase& b) {
  return distance(a, onsets_strictly_rise(a.notes), b, onsets_strictly_rise(b.notes));
}

namespace {

// Picks as select_options does; with `known`, distances between named phrases are looked up there
// first and kept there once measured.
std::vector<Candidate> pick_options(std::vector<Candidate> pool, Role role,
                                    std::span<const std::size_t> names, KnownDistances* known) {
  std::vector<Candidate> picks;
  picks.reserve(std::min(MAX_PICKS, pool.size()));
  // Picked options stay in place, flagged, so the pool keeps its order without moving phrases.
  std::vector<bool> picked(pool.size(), false);
  // Distances from each option to the picks, measured the first time the option's score counts.
  std::vector<std::array<std::uint32_t, MAX_PICKS>> distances(pool.size());
  std::vector<std::size_t> measured(pool.size(), 0);
  // Whether each option's onsets strictly rise, found once, and only for options whose distances
  // are not known already.
  std::vector<std::optional<bool>> rises(pool.size());
  const auto onsets_rise = [&](std::size_t index) {
    if (!rises[index]) rises[index] = onsets_strictly_rise(pool[index].phrase.notes);
    return *rises[index];
  };
  std::vector<std::size_t> picked_from;  // pool index of each pick
  picked_from.reserve(MAX_PICKS);
  const auto nearest_pick = [&](std::size_t index) {
    for (; measured[index] < picks.size(); ++measured[index]) {
      const std::size_t pick = measured[index];
      std::uint32_t measure =
          known != nullptr ? known->find(names[index], names[picked_from[pick]]) : KnownDistances::UNKNOWN;
      if (measure == KnownDistances::UNKNOWN) {
        measure =
            distance(pool[index].phrase, onsets_rise(index), picks[pick].phrase, *rises[picked_from[pick]]);
        if (known != nullptr) known->keep(names[index], names[picked_from[pick]], measure);
      }
      distances[index][pick] = measure;
    }
    const auto first = distances[index].begin();
    return picks.empty() ? 0u : *std::min_element(first, first + static_cast<std::ptrdiff_t>(picks.size()));
  };
  const auto standing = [&](std::size_t index) {
    const Strategy strategy = pool[index].strategy;
    const bool preferred = is_primary(role, strategy) || is_secondary(role, strategy);
    const bool fresh = std::none_of(picks.begin(), picks.end(),
                                    [&](const Candidate& pick) { return pick.strategy == strategy; });
    return std::pair{preferred, fresh};
  };

  while (picks.size() < MAX_PICKS && picks.size() < pool.size()) {
    // Preference and freshness outrank the score, so only options that are best on both need
    // their distances; among equal keys the earlier option keeps its place.
    std::pair<bool, bool> best_standing{false, false};
    for (std::size_t index = 0; index < pool.size(); ++index) {
      if (!picked[index]) best_standing = std::max(best_standing, standing(index));
    }
    std::size_t best = pool.size();
    std::uint32_t best_score = 0;
    for (std::size_t index = 0; index < pool.size(); ++index) {
      if (picked[index] || standing(index) != best_standing) continue;
      const std::uint32_t score = nearest_pick(index) + role_bonus(role, pool[index].strategy);
      if (best == pool.size() || score > best_score) {
        best = index;
        best_score = score;
      }
    }
    picked[best] = true;
    (void)onsets_rise(best);  // while the pool still holds its notes
    picked_from.push_back(best);
    picks.push_back(std::move(pool[best]));
  }
  return picks;
}

}  // namespace

std::vector<Candidate> select_options(std::vector<Candidate> pool, Role role) {
  return pick_options(std::move(pool), role, {}, nullptr);
}

std::vector<Candidate> select_options(std::vector<Candidate> pool, Role role,
                                      std::span<const std::size_t> names, KnownDistances& known) {
  return pick_options(std::move(pool), role, names, &known);
}

}  // namespace sorto
