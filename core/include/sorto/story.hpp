#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/harmony.hpp"
#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/role.hpp"
#include "sorto/variation.hpp"

namespace sorto {

inline constexpr std::uint32_t SESSION_VERSION = 4;
inline constexpr std::size_t MAX_MOTIFS = 16;
inline constexpr std::size_t MAX_BLOCKS = 32;
inline constexpr std::uint32_t MAX_STORY_BARS = 32;
inline constexpr std::uint32_t MAX_BLOCK_BARS = 8;
inline constexpr std::uint32_t MAX_MOTIF_BARS = 8;
inline constexpr std::size_t MAX_MOTIF_NAME = 60;
inline constexpr std::size_t MAX_OPTIONS = 3;
// How many takes or seeds a search for different options tries before it gives up.
inline constexpr std::uint32_t MAX_TAKE_SEARCH = 32;

struct Motif {
  std::uint64_t id = 0;
  std::string name;
  Phrase phrase;

  bool operator==(const Motif&) const = default;
};

// How a block hands over to the next one; stored on the earlier block of the seam.
enum class Join : std::uint8_t { Cut, Breath, Pickup, Approach };
inline constexpr std::array<std::string_view, 4> JOIN_NAMES = {"Cut", "Breath", "Pickup", "Approach"};
inline constexpr std::array<std::string_view, 4> JOIN_DESCRIPTIONS = {
    "Blocks meet as written.",
    "The last note is shortened to leave air before the next block.",
    "Two short notes lead into the next block's first note.",
    "The last note steps next to the next block's first note.",
};

struct Block {
  std::uint64_t id = 0;
  std::uint64_t motif = 0;
  Role role = Role::Statement;
  std::uint8_t bars = 1;
  Join join = Join::Cut;
  std::uint64_t take = 0;
  std::vector<Candidate> options;
  std::uint64_t choice = 0;
  bool kept = false;

  bool operator==(const Block&) const = default;
};

enum class Template : std::uint8_t { StoryArc, QuestionAndAnswer, Breathe, Build };
// The names the tool's import takes.
inline constexpr std::array<std::string_view, 4> TEMPLATE_NAMES = {"arc", "question-answer", "breathe",
                                                                   "build"};
inline constexpr std::array<std::string_view, 4> TEMPLATE_LABELS = {
    "Arc: statement, answer, departure, return",
    "Question and answer, twice",
    "Breathe: ideas separated by rests",
    "Build: two departures before the return",
};
std::vector<Role> template_roles(Template which);

// The whole session: what is saved, undone, rendered and played.
struct Current {
  std::uint32_t version = SESSION_VERSION;
  Settings settings{};
  std::vector<Motif> motifs;
  std::vector<Block> blocks;
  double tempo = DEFAULT_TEMPO;
  bool follow_host = false;
  Harmony harmony{};
  Audition audition = Audition::Internal;
  bool looping = true;
  PerformanceSettings performance = default_performance();
  std::uint64_t next_id = 1;

  bool operator==(const Current&) const = default;
};

Join default_join(Role next_role);

const Motif* find_motif(const Current& session, std::uint64_t motif_id);
std::uint32_t motif_bars(const Current& session, std::uint64_t motif_id);
// Wide enough that no count of blocks can wrap it into a valid total.
std::uint64_t total_bars(const Current& session);
// Start tick of a block: the blocks before it, or all blocks for an index past the end.
std::uint64_t block_start(const Current& session, std::size_t index);
// Index of the last block whose role is not Rest, or none.
std::ptrdiff_t last_sounding_index(const Current& session);

Status validate_motif(const Phrase& phrase, Meter meter);
Result<std::uint64_t> add_motif(Current& session, std::string_view name, const Phrase& phrase);
void remove_motif(Current& session, std::uint64_t motif_id);
Result<std::uint64_t> add_block(Current& session, std::size_t position, std::uint64_t motif_id, Role role,
                                std::uint8_t bars);
Status duplicate_block(Current& session, std::size_t index);
void move_block(Current& session, std::size_t from, std::size_t to);
void remove_block(Current& session, std::size_t index);
void set_role(Current& session, std::size_t index, Role role);
void another_take(Current& session, std::size_t index);
// "Another take" as the user means it: takes on until the block's options differ from the ones it
// has, at most MAX_TAKE_SEARCH of them. When none differs the block stays as it was.
Status another_distinct_take(Current& session, std::size_t index);
Status apply_template(Current& session, Template which, std::uint64_t motif_id);
// True when the block is kept and its chosen option still has the block's length: refresh leaves
// such a block alone.
bool kept_choice_fits(const Current& session, const Block& block);
void refresh_block(Current& session, std::size_t index);
void refresh_blocks(Current& session);
// "New takes everywhere": a new seed, then every block that is not kept regenerates.
void new_takes_everywhere(Current& session);
// New seeds until some block's options differ, at most MAX_TAKE_SEARCH of them. When none does
// the session stays as it was.
Status distinct_new_takes_everywhere(Current& session);
// Equal options in any order: what the user sees as the same set.
bool same_options(const std::vector<Candidate>& a, const std::vector<Candidate>& b);

Current default_session();
Current demo_session();

namespace messages {
inline constexpr std::string_view BIN_FULL = "The bin holds {} motifs. Remove one first.";
inline constexpr std::string_view MOTIF_TOO_LONG = "A motif can be at most {} bars of {}.";
inline constexpr std::string_view BLOCK_COUNT = "A storyboard holds {} blocks.";
inline constexpr std::string_view BLOCK_BARS = "A block is 1\u20138 bars long.";
inline constexpr std::string_view STORY_BARS = "The storyboard is limited to {} bars.";
inline constexpr std::string_view STORY_FULL = "The storyboard is limited to {} blocks and {} bars.";
inline constexpr std::string_view CHOOSE_MOTIF = "Choose a motif from the bin first.";
inline constexpr std::string_view NO_OTHER_TAKE = "No other options for this block with these settings.";
inline constexpr std::string_view NO_OTHER_TAKES = "No other options for any block with these settings.";
}  // namespace messages

}  // namespace sorto
