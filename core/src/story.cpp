/*
 * Edits the storyboard held in a Current session: a bin of motifs and an ordered list of blocks,
 * each with a role, a length in bars, a join and generated options. Edits that add, remove,
 * reorder or retime blocks end by calling refresh_blocks. It walks the blocks once, leaves a block
 * whose kept choice still fits its length, and regenerates the others through generate_options. A
 * block's join describes the step into the block after it, so add_block and set_role set it from
 * the next block's role and also update the previous block's join. Motif and block ids both come
 * from session.next_id.
 */
#include "sorto/story.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "sorto/text.hpp"

namespace sorto {

namespace {

// The pattern for a blank name, filled with the bin's size plus one by add_motif.
constexpr std::string_view UNNAMED_MOTIF = "Motif {}";

// Computed in 64 bits, so bars times bar ticks cannot wrap a Tick.
std::uint64_t block_ticks(const Block& block, Tick bar) { return std::uint64_t{block.bars} * bar; }

Tick clamp_to_tick(std::uint64_t ticks) {
  // Saturates rather than wraps, since generate_options takes its start as a Tick.
  return ticks > std::numeric_limits<Tick>::max() ? std::numeric_limits<Tick>::max()
                                                  : static_cast<Tick>(ticks);
}

// The join of the block before `index` when the block at `index` takes `role`.
void join_into(Current& session, std::size_t index, Role role) {
  // The first block has no block before it, so there is no join to update.
  if (index == 0) return;
  Block& before = session.blocks[index - 1];
  // A rest before the block always keeps a Cut, whatever role follows.
  before.join = before.role == Role::Rest ? Join::Cut : default_join(role);
}

// Generates the block's options for a known start tick and last-sounding flag, so that
// refresh_blocks can walk the storyboard once instead of summing starts per block.
// With `built`, the block takes phrases that blocks before it built, and keeps its own.
void regenerate(Current& session, std::size_t index, std::uint64_t start, bool last_sounding,
                BuiltPhrases* built) {
  Block& block = session.blocks[index];
  // A rest may name a motif that no longer exists, because remove_motif keeps rests, so this can
  // be null.
  const Motif* motif = find_motif(session, block.motif);
  std::vector<Candidate> options;
  const bool has_material = motif != nullptr && !motif->phrase.notes.empty();
  // A sounding block with no motif or an empty motif gets no options. A rest always asks for its
  // silence option.
  if (block.role == Role::Rest || has_material) {
    const Phrase no_motif{};
    const Phrase& phrase = motif != nullptr ? motif->phrase : no_motif;
    auto generated =
        built != nullptr
            ? generate_options(phrase, block.role, block.bars, clamp_to_tick(start), last_sounding,
                               block.take, session.settings, session.harmony, *built)
            : generate_options(phrase, block.role, block.bars, clamp_to_tick(start), last_sounding,
                               block.take, session.settings, session.harmony);
    // On failure the block is left with no options, and the error is dropped.
    if (generated.ok()) options = std::move(generated).value();
  }
  block.options = std::move(options);
  // Keeps the choice in range after the option count changes: a choice of 7 with 5 new options
  // becomes 4, and no options gives 0.
  if (block.options.empty()) {
    block.choice = 0;
  } else if (block.choice >= block.options.size()) {
    block.choice = block.options.size() - 1;
  }
}

}  // namespace

std::vector<Role> template_roles(Template which) {
  switch (which) {
    case Template::StoryArc:
      return {Role::Statement, Role::Answer, Role::Departure, Role::Return};
    case Template::QuestionAndAnswer:
      return {Role::Statement, Role::Answer, Role::Statement, Role::Answer};
    case Template::Breathe:
      return {Role::Statement, Role::Rest, Role::Answer, Role::Rest, Role::Return};
    case Template::Build:
      return {Role::Statement, Role::Answer, Role::Departure, Role::Departure, Role::Answer, Role::Return};
  }
  // Reached only for a value outside the enum, which gives an empty template.
  return {};
}

Join default_join(Role next_role) {
  switch (next_role) {
    case Role::Statement:
    case Role::Answer:
      return Join::Breath;
    case Role::Departure:
      return Join::Pickup;
    case Role::Return:
      return Join::Approach;
    case Role::Rest:
      return Join::Cut;
  }
  return Join::Cut;
}

// Linear search returning the first motif with that id, or null when none has it.
const Motif* find_motif(const Current& session, std::uint64_t motif_id) {
  for (const Motif& motif : session.motifs) {
    if (motif.id == motif_id) return &motif;
  }
  return nullptr;
}

std::uint32_t motif_bars(const Current& session, std::uint64_t motif_id) {
  const Motif* motif = find_motif(session, motif_id);
  // An unknown motif counts as two bars.
  if (motif == nullptr) return 2;
  return std::min(bars_for_ticks(session.settings.meter, motif->phrase.length), MAX_MOTIF_BARS);
}

std::uint64_t total_bars(const Current& session) {
  std::uint64_t total = 0;
  for (const Block& block : session.blocks) total += block.bars;
  return total;
}

std::uint64_t block_start(const Current& session, std::size_t index) {
  const Tick bar = bar_ticks(session.settings.meter);
  // An index past the end gives the start just after the last block.
  const std::size_t end = std::min(index, session.blocks.size());
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < end; ++i) start += block_ticks(session.blocks[i], bar);
  return start;
}

std::ptrdiff_t last_sounding_index(const Current& session) {
  // Scans from the back for the last non-rest block; returns -1 for an empty storyboard or one
  // made only of rests.
  for (std::size_t i = session.blocks.size(); i > 0; --i) {
    if (session.blocks[i - 1].role != Role::Rest) return static_cast<std::ptrdiff_t>(i - 1);
  }
  return -1;
}

Status validate_motif(const Phrase& phrase, Meter meter) {
  if (Status valid = validate_phrase(phrase, MAX_MOTIF_NOTES, false); !valid) return valid;
  // The limit is compared in 64 bits, so a long meter cannot overflow it.
  if (std::uint64_t{phrase.length} > std::uint64_t{MAX_MOTIF_BARS} * bar_ticks(meter)) {
    return fail(fill(messages::MOTIF_TOO_LONG, MAX_MOTIF_BARS, meter_label(meter)));
  }
  return Status::success();
}

Result<std::uint64_t> add_motif(Current& session, std::string_view name, const Phrase& phrase) {
  // The bin limit is checked first, so a full bin refuses even an invalid phrase.
  if (session.motifs.size() >= MAX_MOTIFS) return fail(fill(messages::BIN_FULL, MAX_MOTIFS));

  const std::uint64_t bar = bar_ticks(session.settings.meter);
  // Rounds the length up to whole bars, at least one. With 1920-tick bars, a length of 2000 gives
  // (2000 + 1919) / 1920 = 2 bars, and a length of 0 gives 1.
  const std::uint64_t bars =
      bar == 0 ? 1 : std::max<std::uint64_t>(1, (std::uint64_t{phrase.length} + bar - 1) / bar);
  // Rounding may leave the tick range; any length past the limit fails the same way, so
  // clamp to one past it rather than let the value wrap back into a valid length.
  const std::uint64_t rounded = std::min<std::uint64_t>(bar * bars, std::uint64_t{MAX_PHRASE_TICKS} + 1);

  Motif motif;
  motif.phrase = phrase;
  motif.phrase.length = static_cast<Tick>(rounded);
  // Validation runs on the rounded length, so rounding up can push a motif past MAX_MOTIF_BARS and
  // fail here.
  if (Status valid = validate_motif(motif.phrase, session.settings.meter); !valid) return fail(valid.error());

  // The id is taken only after validation, so a refused motif consumes none.
  motif.id = session.next_id++;
  const std::string_view trimmed = trim_white_space(name);
  // The fallback number is the bin size before the push, so the third motif added unnamed gets 3.
  // A given name keeps at most MAX_MOTIF_NAME scalars.
  motif.name = trimmed.empty() ? fill(UNNAMED_MOTIF, session.motifs.size() + 1)
                               : std::string(first_scalars(trimmed, MAX_MOTIF_NAME));
  session.motifs.push_back(std::move(motif));
  return session.motifs.back().id;
}

void remove_motif(Current& session, std::uint64_t motif_id) {
  std::erase_if(session.motifs, [&](const Motif& motif) { return motif.id == motif_id; });
  // Rests keep the removed motif's id; only sounding blocks that used it go.
  std::erase_if(session.blocks,
                [&](const Block& block) { return block.role != Role::Rest && block.motif == motif_id; });
  refresh_blocks(session);
}

Result<std::uint64_t> add_block(Current& session, std::size_t position, std::uint64_t motif_id, Role role,
                                std::uint8_t bars) {
  // All checks run before any change, so a failure leaves the session and next_id untouched.
  if (session.blocks.size() >= MAX_BLOCKS) return fail(fill(messages::BLOCK_COUNT, MAX_BLOCKS));
  if (bars < 1 || bars > MAX_BLOCK_BARS) return fail(messages::BLOCK_BARS);
  if (total_bars(session) + bars > MAX_STORY_BARS) return fail(fill(messages::STORY_BARS, MAX_STORY_BARS));
  if (role != Role::Rest && find_motif(session, motif_id) == nullptr) return fail(messages::CHOOSE_MOTIF);

  Block block;
  block.id = session.next_id++;
  block.motif = motif_id;
  block.role = role;
  block.bars = bars;
  // A position past the end appends.
  const std::size_t index = std::min(position, session.blocks.size());
  const bool at_end = index == session.blocks.size();
  // The new block's join comes from the block now at `index`, which will follow it once it is
  // inserted.
  block.join = role == Role::Rest || at_end ? Join::Cut : default_join(session.blocks[index].role);
  // Runs before the insert, while index - 1 is still the block that will precede the new one.
  join_into(session, index, role);

  const std::uint64_t id = block.id;
  session.blocks.insert(session.blocks.begin() + static_cast<std::ptrdiff_t>(index), std::move(block));
  refresh_blocks(session);
  return id;
}

Status duplicate_block(Current& session, std::size_t index) {
  // An index out of range is a successful no-op.
  if (index >= session.blocks.size()) return Status::success();
  if (session.blocks.size() >= MAX_BLOCKS ||
      total_bars(session) + session.blocks[index].bars > MAX_STORY_BARS) {
    return fail(fill(messages::STORY_FULL, MAX_BLOCKS, MAX_STORY_BARS));
  }
  // The copy keeps every field of the original, including take, choice and kept, apart from its
  // new id.
  Block copy = session.blocks[index];
  copy.id = session.next_id++;
  // The copy lands directly after the original.
  session.blocks.insert(session.blocks.begin() + static_cast<std::ptrdiff_t>(index + 1), std::move(copy));
  refresh_blocks(session);
  return Status::success();
}

void move_block(Current& session, std::size_t from, std::size_t to) {
  const std::size_t count = session.blocks.size();
  if (from >= count || to >= count || from == to) return;
  // `to` is the block's index after the move. With four blocks, moving 0 to 2 erases block 0 and
  // then inserts at index 2 of the remaining three. Joins are left as they were.
  Block moving = std::move(session.blocks[from]);
  session.blocks.erase(session.blocks.begin() + static_cast<std::ptrdiff_t>(from));
  session.blocks.insert(session.blocks.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  refresh_blocks(session);
}

void remove_block(Current& session, std::size_t index) {
  if (index >= session.blocks.size()) return;
  session.blocks.erase(session.blocks.begin() + static_cast<std::ptrdiff_t>(index));
  refresh_blocks(session);
}

void set_role(Current& session, std::size_t index, Role role) {
  // Setting the role a block already has changes nothing.
  if (index >= session.blocks.size() || session.blocks[index].role == role) return;
  Block& block = session.blocks[index];
  block.role = role;
  // Cleared so that the next refresh regenerates the block for its new role.
  block.kept = false;
  join_into(session, index, role);
  const bool last = index + 1 == session.blocks.size();
  // The block's own join follows the next block's role, or is a Cut for a rest or the last block.
  block.join = role == Role::Rest || last ? Join::Cut : default_join(session.blocks[index + 1].role);
}

void another_take(Current& session, std::size_t index) {
  if (index >= session.blocks.size()) return;
  Block& block = session.blocks[index];
  // A new take number feeds the seed, so the same block and settings draw other variants.
  ++block.take;
  block.kept = false;
  block.choice = 0;
  // Only this block is regenerated, with its start summed afresh.
  refresh_block(session, index);
}

Status another_distinct_take(Current& session, std::size_t index) {
  if (index >= session.blocks.size()) return Status::success();
  // A copy, so a failed search can restore the options, choice, kept flag and take number.
  const Block original = session.blocks[index];
  for (std::uint32_t step = 0; step < MAX_TAKE_SEARCH; ++step) {
    another_take(session, index);
    // Each step advances the take again; the search stops at the first take whose options differ
    // as a set.
    if (!same_options(session.blocks[index].options, original.options)) return Status::success();
  }
  session.blocks[index] = original;
  return fail(messages::NO_OTHER_TAKE);
}

Status apply_template(Current& session, Template which, std::uint64_t motif_id) {
  if (find_motif(session, motif_id) == nullptr) return fail(messages::CHOOSE_MOTIF);
  // Every sounding block of the template gets the motif's length in bars, and every rest gets one
  // bar.
  const std::uint32_t motif_length = motif_bars(session, motif_id);
  const std::vector<Role> roles = template_roles(which);

  std::vector<Block> blocks;
  std::uint32_t bars_so_far = 0;
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const std::uint32_t bars = roles[i] == Role::Rest ? 1 : motif_length;
    // Stops at the first block that would pass MAX_STORY_BARS, dropping that role and every role
    // after it.
    if (bars_so_far + bars > MAX_STORY_BARS) break;
    bars_so_far += bars;

    Block block;
    block.id = session.next_id++;
    block.motif = motif_id;
    block.role = roles[i];
    block.bars = static_cast<std::uint8_t>(bars);
    // The join looks at the template's next role even when that block is dropped for length.
    const bool last_role = i + 1 == roles.size();
    block.join = last_role || roles[i] == Role::Rest ? Join::Cut : default_join(roles[i + 1]);
    blocks.push_back(std::move(block));
  }
  // The template replaces the whole storyboard.
  session.blocks = std::move(blocks);
  refresh_blocks(session);
  return Status::success();
}

bool kept_choice_fits(const Current& session, const Block& block) {
  // A choice counts as fitting only while it is kept, in range and exactly as long as the block,
  // so a change of bars or meter regenerates it.
  if (!block.kept || block.choice >= block.options.size()) return false;
  return std::uint64_t{block.options[block.choice].phrase.length} ==
         block_ticks(block, bar_ticks(session.settings.meter));
}

void refresh_block(Current& session, std::size_t index) {
  if (index >= session.blocks.size()) return;
  const std::ptrdiff_t last = last_sounding_index(session);
  regenerate(session, index, block_start(session, index), last == static_cast<std::ptrdiff_t>(index),
             nullptr);
}

void refresh_blocks(Current& session) {
  const Tick bar = bar_ticks(session.settings.meter);
  const std::ptrdiff_t last = last_sounding_index(session);
  const std::size_t count = session.blocks.size();
  std::vector<bool> regenerates(count);
  // Decided for all blocks before any is regenerated, so the repeat test below sees the flags from
  // before the refresh.
  for (std::size_t i = 0; i < count; ++i) regenerates[i] = !kept_choice_fits(session, session.blocks[i]);
  // Blocks that repeat a motif in the same role, length and ending may build the same phrases (when
  // they also meet the same beats and chords) and share them; keeping builds costs more than it
  // saves for a block that repeats no other.
  const auto repeated = [&](std::size_t i) {
    const Block& block = session.blocks[i];
    for (std::size_t j = 0; j < count; ++j) {
      const Block& other = session.blocks[j];
      if (j != i && regenerates[j] && other.motif == block.motif && other.role == block.role &&
          other.bars == block.bars &&
          (last == static_cast<std::ptrdiff_t>(j)) == (last == static_cast<std::ptrdiff_t>(i)))
        return true;
    }
    return false;
  };
  // Shared only for the length of this refresh.
  BuiltPhrases built;
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (regenerates[i])
      regenerate(session, i, start, last == static_cast<std::ptrdiff_t>(i), repeated(i) ? &built : nullptr);
    // The start advances for every block, regenerated or not.
    start += block_ticks(session.blocks[i], bar);
  }
}

void new_takes_everywhere(Current& session) {
  // Changing the seed changes every block's draws at once.
  ++session.settings.seed;
  refresh_blocks(session);
}

Status distinct_new_takes_everywhere(Current& session) {
  // A full copy, so a failed search can restore the seed along with every block.
  const Current original = session;
  const auto changed = [&] {
    for (std::size_t i = 0; i < session.blocks.size(); ++i) {
      // Block by block. New takes leave the block count unchanged, so the indices line up with the
      // copy.
      if (!same_options(session.blocks[i].options, original.blocks[i].options)) return true;
    }
    return false;
  };
  for (std::uint32_t step = 0; step < MAX_TAKE_SEARCH; ++step) {
    new_takes_everywhere(session);
    if (changed()) return Status::success();
  }
  session = original;
  return fail(messages::NO_OTHER_TAKES);
}

bool same_options(const std::vector<Candidate>& a, const std::vector<Candidate>& b) {
  // Compares as multisets, so the same options in another order count as the same.
  return a.size() == b.size() && std::is_permutation(a.begin(), a.end(), b.begin());
}

// The defaults live in the records' member initialisers.
Current default_session() { return Current{}; }

Current demo_session() {
  constexpr Tick NOTE_LENGTH = 480;
  constexpr std::uint8_t VELOCITY = 90;
  constexpr std::pair<Tick, std::uint8_t> NOTES[] = {{0, 60},    {720, 67},  {1440, 63}, {2880, 62},
                                                     {4320, 67}, {5760, 65}, {6720, 63}};
  Phrase phrase;
  // Four bars of 1920 ticks if the meter is 4/4 with 480-tick beats; add_motif rounds the length
  // to whole bars anyway.
  phrase.length = 7680;
  for (const auto& [start, pitch] : NOTES) {
    Note note;
    note.start = start;
    note.duration = NOTE_LENGTH;
    note.pitch = pitch;
    note.velocity = VELOCITY;
    phrase.notes.push_back(note);
  }

  Current session = default_session();
  const auto motif = add_motif(session, "Demo motif", phrase);
  // If the motif is refused, the default session comes back with no blocks; the template's status
  // is ignored.
  if (motif.ok()) (void)apply_template(session, Template::StoryArc, *motif);
  return session;
}

}  // namespace sorto
