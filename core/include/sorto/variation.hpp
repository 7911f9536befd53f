#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/harmony.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/role.hpp"

namespace sorto {

enum class Strategy : std::uint8_t {
  ChangedEnding,
  LaterPeak,
  DelayedResolution,
  NewRhythm,
  FragmentAnswer,
  NegativeSpace,
  CallResponse,
  HarmonicReturn,
  SavedIdea,
  Quote,
  Silence,
};
inline constexpr std::array<std::string_view, 11> STRATEGY_NAMES = {
    "ChangedEnding", "LaterPeak",      "DelayedResolution", "NewRhythm", "FragmentAnswer", "NegativeSpace",
    "CallResponse",  "HarmonicReturn", "SavedIdea",         "Quote",     "Silence"};
inline constexpr std::array<std::string_view, 11> STRATEGY_LABELS = {"Changed ending",
                                                                     "Higher peak",
                                                                     "Held back",
                                                                     "Displaced groove",
                                                                     "Fragment",
                                                                     "Room to breathe",
                                                                     "Short call, long answer",
                                                                     "Familiar return",
                                                                     "Working gesture",
                                                                     "Quote",
                                                                     "Silence"};
inline constexpr std::array<std::string_view, 11> STRATEGY_EXPLANATIONS = {
    "Same groove; the second half bends downward.",
    "The register opens upward for contrast.",
    "Stays a step away from rest so the phrase keeps moving.",
    "Same contour; entries move off the beat and pickups repeat.",
    "Only the first half of the motif, leaving space after it.",
    "Connecting notes fall away; the signature anchors remain.",
    "A short call in the first half, answered with longer notes.",
    "Close to the motif, landing where it began.",
    "Saved working gesture.",
    "The motif exactly as written.",
    "Silence. Lets the previous idea land.",
};
inline constexpr std::string_view HARMONY_SUFFIX = " Strong notes follow the harmony.";

// The eight generated strategies in the order they are tried; the slot enters the seed.
inline constexpr std::array<Strategy, 8> STRATEGY_ORDER = {
    Strategy::NewRhythm,      Strategy::FragmentAnswer, Strategy::NegativeSpace, Strategy::CallResponse,
    Strategy::HarmonicReturn, Strategy::ChangedEnding,  Strategy::LaterPeak,     Strategy::DelayedResolution};

// One option for a block.
struct Candidate {
  Strategy strategy = Strategy::Quote;
  std::string explanation;
  Phrase phrase;

  bool operator==(const Candidate&) const = default;
};

struct RolePreference {
  Strategy primary;
  Strategy secondary_a;
  Strategy secondary_b;
};
RolePreference role_preference(Role role);
bool is_primary(Role role, Strategy strategy);
bool is_secondary(Role role, Strategy strategy);

// Up to three options for one block, best first, or the message of the first failed check.
Result<std::vector<Candidate>> generate_options(const Phrase& motif, Role role, std::uint8_t bars,
                                                Tick block_start, bool last_sounding, std::uint64_t take,
                                                const Settings& settings, const Harmony& harmony);

// The phrases generate_options built for earlier blocks of one storyboard. A block builds the same
// phrases as an earlier one when both vary the same motif for the same role, length and ending,
// and their notes meet the same beats and chords; it then takes them from here instead, with the
// distances measured between them. The seed's choice of tries and the ranking are still done per
// block, so the options come out exactly as without it. Lives for one pass over a storyboard.
class BuiltPhrases {
 public:
  BuiltPhrases();
  BuiltPhrases(const BuiltPhrases&) = delete;
  BuiltPhrases& operator=(const BuiltPhrases&) = delete;
  ~BuiltPhrases();

  struct Block;  // what one kind of block builds
  Block& block(const Phrase& motif, Role role, Tick length, Tick block_start, bool last_sounding,
               const Settings& settings, const Harmony& harmony);

 private:
  std::vector<std::unique_ptr<Block>> blocks_;  // each large, and never moved
};

Result<std::vector<Candidate>> generate_options(const Phrase& motif, Role role, std::uint8_t bars,
                                                Tick block_start, bool last_sounding, std::uint64_t take,
                                                const Settings& settings, const Harmony& harmony,
                                                BuiltPhrases& built);

// The motif repeated back to back over `block_length` ticks.
Phrase tile_motif(const Phrase& motif, Tick block_length);

namespace messages {
inline constexpr std::string_view MOTIF_TOO_DENSE =
    "This motif is too dense for a block this long. Shorten the block or the motif.";
}  // namespace messages

}  // namespace sorto
