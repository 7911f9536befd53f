#include "sorto/ranking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

using testing::note;

Phrase phrase(std::vector<Note> notes) { return Phrase{std::move(notes), 3840}; }

Candidate option(Strategy strategy, Phrase notes) {
  return Candidate{strategy, std::string(STRATEGY_LABELS[static_cast<std::size_t>(strategy)]),
                   std::move(notes)};
}

std::vector<Strategy> strategies(const std::vector<Candidate>& picks) {
  std::vector<Strategy> out;
  for (const Candidate& pick : picks) out.push_back(pick.strategy);
  return out;
}

TEST(RankingDistance, Cases) {
  const Phrase three = phrase({note(0, 960, 60), note(960, 960, 62), note(1920, 960, 64)});
  struct Case {
    const char* name;
    Phrase a;
    Phrase b;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"itself", three, three, 0},
      {"notes against nothing", three, phrase({}), 1000},
      {"nothing against notes", phrase({}), three, 1000},
      {"both empty", phrase({}), phrase({}), 0},
      {"a fifth apart, 960 against 480", phrase({note(0, 960, 67)}), phrase({note(0, 480, 60)}), 290},
      {"pitch and duration costs are capped", phrase({note(0, 3000, 90)}), phrase({note(0, 100, 40)}), 600},
      {"duration gap rounds down", phrase({note(0, 119, 60)}), phrase({note(0, 60, 60)}), 0},
      // A lacks B's middle note: 1000 after scaling, spread over three notes.
      {"missing from A", phrase({note(0, 960, 60), note(1920, 960, 64)}), three, 333},
      // A's extra note costs 100 before scaling.
      {"extra in A", three, phrase({note(0, 960, 60), note(1920, 960, 64)}), 333},
      {"moved onset is both extra and missing", phrase({note(10, 960, 60)}), phrase({note(0, 960, 60)}),
       2000},
      // Stored out of order: onsets are matched, not positions.
      {"order does not matter", phrase({note(1920, 960, 64), note(0, 960, 60), note(960, 960, 62)}), three,
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(phrase_distance(c.a, c.b), c.expected) << c.name;
}

TEST(RankingDistance, SharedOnsetInBMatchesItsFirstNote) {
  // Not a valid phrase, but the distance is still defined: the first stored note at the onset
  // is the one compared, and every note of B at a matched onset counts as present.
  const Phrase a = phrase({note(0, 960, 60)});
  const Phrase b = phrase({note(0, 960, 64), note(0, 960, 60)});
  EXPECT_EQ(phrase_distance(a, b), 10u * 12 / 2);
  EXPECT_EQ(phrase_distance(a, phrase({note(0, 960, 60), note(0, 960, 64)})), 0u);
}

TEST(RankingSelection, OnlyTheQuote) {
  const Candidate quote = option(Strategy::Quote, phrase({note(0, 960, 60)}));
  EXPECT_EQ(select_options({quote}, Role::Answer), std::vector<Candidate>{quote});
  EXPECT_TRUE(select_options({}, Role::Statement).empty());
}

TEST(RankingSelection, RoleDecidesTheFirstPick) {
  const Phrase motif = phrase({note(0, 960, 60), note(960, 960, 62)});
  const std::vector<Candidate> pool = {
      option(Strategy::Quote, motif),
      option(Strategy::NewRhythm, phrase({note(200, 480, 60)})),
      option(Strategy::CallResponse, phrase({note(0, 960, 60)})),
      option(Strategy::LaterPeak, phrase({note(0, 960, 64), note(960, 960, 65)})),
      option(Strategy::CallResponse, phrase({note(0, 480, 72)})),
      option(Strategy::HarmonicReturn, phrase({note(0, 960, 59)})),
  };
  struct Case {
    Role role;
    std::size_t first;  // pool index
  };
  const Case cases[] = {
      {Role::Statement, 0},
      {Role::Answer, 2},
      {Role::Departure, 3},
      {Role::Return, 5},
  };
  for (const Case& c : cases) {
    const auto picks = select_options(pool, c.role);
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks.front(), pool[c.first]) << ROLE_NAMES[static_cast<std::size_t>(c.role)];
  }
}

TEST(RankingSelection, FreshPreferredStrategiesComeBeforeRepeatsAndRepeatsBeforeOthers) {
  const Phrase motif = phrase({note(0, 960, 60), note(960, 960, 62), note(1920, 960, 64)});
  // Answer prefers CallResponse, then ChangedEnding and DelayedResolution.
  const std::vector<Candidate> pool = {
      option(Strategy::Quote, motif),
      option(Strategy::CallResponse, phrase({note(0, 960, 60)})),
      option(Strategy::CallResponse, phrase({note(3000, 480, 80)})),  // far from everything
      option(Strategy::ChangedEnding, phrase({note(0, 960, 60), note(960, 960, 62), note(1920, 960, 60)})),
      option(Strategy::DelayedResolution,
             phrase({note(0, 960, 62), note(960, 960, 64), note(1920, 960, 65)})),
      option(Strategy::FragmentAnswer, phrase({note(100, 100, 50)})),
  };
  // ChangedEnding is 666 away from the first pick, DelayedResolution 686: farther goes first.
  EXPECT_EQ(
      strategies(select_options(pool, Role::Answer)),
      (std::vector<Strategy>{Strategy::CallResponse, Strategy::DelayedResolution, Strategy::ChangedEnding}));

  // With no fresh preferred strategy left, the repeat beats a fresh strategy the role ignores.
  const std::vector<Candidate> repeats = {pool[0], pool[1], pool[5], pool[2]};
  const auto picks = select_options(repeats, Role::Answer);
  EXPECT_EQ(strategies(picks), (std::vector<Strategy>{Strategy::CallResponse, Strategy::CallResponse,
                                                      Strategy::FragmentAnswer}));
  EXPECT_EQ(picks[1], pool[2]);
}

TEST(RankingSelection, DistanceToTheNearestPickAndTiesByPosition) {
  const Phrase motif = phrase({note(0, 960, 60)});
  // Statement: the Quote first; then options 1 to 3 are all 2000 from it and the earliest wins.
  // The third pick measures against the nearest pick: option 3 is far from the Quote but copies
  // the second pick, so option 4, only 150 from the Quote, wins.
  const std::vector<Candidate> pool = {
      option(Strategy::Quote, motif),
      option(Strategy::NewRhythm, phrase({note(480, 480, 60)})),
      option(Strategy::NewRhythm, phrase({note(960, 480, 60)})),
      option(Strategy::ChangedEnding, phrase({note(480, 480, 60)})),
      option(Strategy::ChangedEnding, phrase({note(0, 960, 55)})),
  };
  const auto picks = select_options(pool, Role::Statement);
  ASSERT_EQ(picks.size(), 3u);
  EXPECT_EQ(picks[0], pool[0]);
  EXPECT_EQ(picks[1], pool[1]);
  EXPECT_EQ(picks[2], pool[4]);
}

TEST(RankingSelection, RestPrefersSilence) {
  const std::vector<Candidate> pool = {
      option(Strategy::Quote, phrase({note(0, 960, 60)})),
      option(Strategy::Silence, phrase({})),
      option(Strategy::NewRhythm, phrase({note(480, 960, 60)})),
  };
  EXPECT_EQ(strategies(select_options(pool, Role::Rest)),
            (std::vector<Strategy>{Strategy::Silence, Strategy::Quote, Strategy::NewRhythm}));
}

}  // namespace
}  // namespace sorto
