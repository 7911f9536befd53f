/*
 * Builds two oversized but valid sessions for the benchmarks, starting from default_session and
 * filling blocks up to MAX_BLOCKS one-bar blocks whose roles cycle through the four sounding
 * roles. Every phrase comes from even_notes, so each fills exactly one 3840-tick bar.
 */
#include "fixtures.hpp"

#include <array>
#include <string>

#include "sorto/text.hpp"

namespace sorto::bench {
namespace {

constexpr Tick BAR = 3840;
constexpr std::array<std::uint8_t, 8> PITCHES = {60, 62, 63, 65, 67, 68, 70, 72};
constexpr std::array<Role, 4> SOUNDING_ROLES = {Role::Statement, Role::Answer, Role::Departure, Role::Return};

// Lays count notes of step ticks end to end; pitch and velocity cycle with offset so that phrases
// differ. 256 × 15 and 160 × 24 both come to 3840, one bar.
Phrase even_notes(std::size_t count, Tick step, std::size_t offset) {
  Phrase phrase;
  phrase.length = BAR;
  for (std::size_t i = 0; i < count; ++i) {
    Note note;
    note.start = static_cast<Tick>(i * step);
    note.duration = step;
    note.pitch = PITCHES[(i + offset) % PITCHES.size()];
    note.velocity = static_cast<std::uint8_t>(60 + (i + offset) % 60);
    // Locks every sixteenth note counted with the offset: with offset 0, notes 0, 16, 32 and so
    // on.
    note.locked = (i + offset) % 16 == 0;
    phrase.notes.push_back(note);
  }
  return phrase;
}

}  // namespace

Current dense_session() {
  Current session = default_session();
  session.harmony =
      default_progression(session.settings.root, session.settings.scale, session.settings.meter);
  session.motifs.push_back({session.next_id++, "Dense motif", even_notes(256, 15, 0)});
  for (std::size_t i = 0; i < MAX_BLOCKS; ++i) {
    Block block;
    block.id = session.next_id++;
    block.motif = session.motifs.front().id;
    block.role = SOUNDING_ROLES[i % SOUNDING_ROLES.size()];
    block.bars = 1;
    session.blocks.push_back(block);
  }
  return session;
}

Current large_session() {
  Current session = default_session();
  for (std::size_t m = 0; m < MAX_MOTIFS; ++m) {
    // Sixty characters, some of them outside ASCII.
    std::string name =
        "Motif " + std::to_string(m + 10) + " \u2013 a long working title for the b\u00e9n\u00e9fice";
    // The non-ASCII characters take more bytes than scalars, so the string grows by the scalars
    // still missing, padding it with dots to 60 scalars.
    name.resize(name.size() + 60 - count_scalars(name), '.');
    session.motifs.push_back({session.next_id++, name, even_notes(256, 15, m)});
  }
  for (std::size_t b = 0; b < MAX_BLOCKS; ++b) {
    Block block;
    block.id = session.next_id++;
    // Blocks cycle through the motifs in order, block b using motif b modulo MAX_MOTIFS.
    block.motif = session.motifs[b % MAX_MOTIFS].id;
    block.role = SOUNDING_ROLES[b % SOUNDING_ROLES.size()];
    block.bars = 1;
    block.take = b;
    for (std::size_t o = 0; o < MAX_OPTIONS; ++o) {
      // Adding o rotates STRATEGY_ORDER, so a block's options use different strategies and
      // neighbouring blocks start on different ones.
      const auto strategy = STRATEGY_ORDER[(b + o) % STRATEGY_ORDER.size()];
      block.options.push_back({strategy,
                               std::string(STRATEGY_EXPLANATIONS[static_cast<std::size_t>(strategy)]),
                               even_notes(160, 24, b + o)});
    }
    block.choice = b % MAX_OPTIONS;
    block.kept = b % 2 == 0;
    session.blocks.push_back(block);
  }
  return session;
}

}  // namespace sorto::bench
