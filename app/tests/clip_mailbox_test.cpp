/*
 * Tests ClipMailbox as a one-producer, one-consumer mailbox that keeps at most the two newest
 * ClipPackages. stamp derives every checked value from a generation: the first, middle and last
 * event slots, the length and the mode. consistent recomputes those values from the package's own
 * generation, so a package copied while half overwritten fails the check. drain pops until nothing
 * is left and returns the generations in pop order.
 */
#include "sorto/app/clip_mailbox.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace sorto {
namespace {

// A package whose contents all derive from `generation`, so a torn copy shows.
void stamp(ClipPackage& package, std::uint64_t generation) {
  package.generation = generation;
  package.mode = generation % 2 == 0 ? SwitchMode::Immediate : SwitchMode::AtBarLine;
  // The cast to uint8_t wraps, and consistent computes it the same way: generation 37 gives 259,
  // which is stored as 3.
  const auto mark = static_cast<std::uint8_t>(generation * 7);
  for (const std::size_t slot : {std::size_t{0}, MAX_CLIP_EVENTS / 2, MAX_CLIP_EVENTS - 1}) {
    package.clip.events[slot].data1 = mark;
    package.clip.events[slot].time = static_cast<std::int32_t>(generation);
  }
  package.clip.length = static_cast<std::uint32_t>(generation);
}

bool consistent(const ClipPackage& package) {
  const auto mark = static_cast<std::uint8_t>(package.generation * 7);
  for (const std::size_t slot : {std::size_t{0}, MAX_CLIP_EVENTS / 2, MAX_CLIP_EVENTS - 1}) {
    if (package.clip.events[slot].data1 != mark) return false;
    if (package.clip.events[slot].time != static_cast<std::int32_t>(package.generation)) return false;
  }
  return package.clip.length == static_cast<std::uint32_t>(package.generation) &&
         package.mode == (package.generation % 2 == 0 ? SwitchMode::Immediate : SwitchMode::AtBarLine);
}

std::vector<std::uint64_t> drain(ClipMailbox& mailbox) {
  std::vector<std::uint64_t> generations;
  // pop_with returns false once the mailbox is empty, which ends the loop; the callback does all
  // the work, so the body stays empty.
  while (mailbox.pop_with([&](const ClipPackage& package) { generations.push_back(package.generation); })) {
  }
  return generations;
}

TEST(ClipMailbox, KeepsTheTwoNewestPackagesInOrder) {
  struct Case {
    int pushes;
    std::vector<std::uint64_t> popped;
  };
  const Case cases[] = {
      {0, {}}, {1, {1}}, {2, {1, 2}}, {3, {2, 3}}, {7, {6, 7}},
  };
  const auto package = std::make_unique<ClipPackage>();
  for (const Case& c : cases) {
    ClipMailbox mailbox;
    for (int i = 1; i <= c.pushes; ++i) {
      stamp(*package, static_cast<std::uint64_t>(i));
      mailbox.push(*package);
    }
    EXPECT_EQ(mailbox.empty(), c.pushes == 0);
    EXPECT_EQ(drain(mailbox), c.popped) << c.pushes << " pushes";
    EXPECT_TRUE(mailbox.empty());
  }
}

TEST(ClipMailbox, PopCopiesTheWholePackage) {
  ClipMailbox mailbox;
  const auto in = std::make_unique<ClipPackage>();
  stamp(*in, 5);
  in->clip.count = 3;
  in->clip.lead = 192;
  mailbox.push(*in);
  const auto out = std::make_unique<ClipPackage>();
  ASSERT_TRUE(mailbox.pop(*out));
  EXPECT_EQ(out->generation, in->generation);
  EXPECT_EQ(out->mode, in->mode);
  EXPECT_EQ(out->clip, in->clip);
  EXPECT_FALSE(mailbox.pop(*out));
}

// Slot reuse while the consumer holds a package: pushes made during a visit never touch it.
TEST(ClipMailbox, PushesDuringAVisitLeaveTheHeldPackageAlone) {
  ClipMailbox mailbox;
  const auto package = std::make_unique<ClipPackage>();
  stamp(*package, 1);
  mailbox.push(*package);
  std::vector<std::uint64_t> later;
  // Eight more pushes go in while the callback holds generation 1. The held package still reads as
  // generation 1 and whole, and afterwards only the newest two, 8 and 9, are waiting.
  ASSERT_TRUE(mailbox.pop_with([&](const ClipPackage& held) {
    for (std::uint64_t generation = 2; generation <= 9; ++generation) {
      stamp(*package, generation);
      mailbox.push(*package);
    }
    EXPECT_EQ(held.generation, 1u);
    EXPECT_TRUE(consistent(held));
  }));
  EXPECT_EQ(drain(mailbox), (std::vector<std::uint64_t>{8, 9}));
}

// One producer pushing as fast as it can against one consumer: every package arrives whole,
// in push order, and the last one pushed is always delivered.
TEST(ClipMailboxStress, ConcurrentPushAndPopStayOrderedAndWhole) {
  constexpr std::uint64_t PUSHES = 5000;
  ClipMailbox mailbox;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    const auto package = std::make_unique<ClipPackage>();
    for (std::uint64_t generation = 1; generation <= PUSHES; ++generation) {
      stamp(*package, generation);
      mailbox.push(*package);
    }
    done.store(true, std::memory_order_release);
  });

  std::uint64_t last = 0;
  std::uint64_t received = 0;
  bool ordered = true;
  bool whole = true;
  const auto take = [&](const ClipPackage& package) {
    // Generations must rise strictly: packages may be skipped, but never repeated or delivered out
    // of order.
    ordered = ordered && package.generation > last;
    whole = whole && consistent(package);
    last = package.generation;
    ++received;
  };
  for (;;) {
    // done is read before draining, so the pass that first sees it set still drains everything
    // pushed before it. Reading it after the drain could stop with the final packages unread.
    const bool finished = done.load(std::memory_order_acquire);
    bool any = false;
    while (mailbox.pop_with(take)) any = true;
    if (finished) break;
    if (!any) std::this_thread::yield();
  }
  producer.join();

  EXPECT_TRUE(ordered);
  EXPECT_TRUE(whole);
  EXPECT_EQ(last, PUSHES);
  // How many arrive depends on scheduling, so only a floor is checked.
  EXPECT_GE(received, 2u);
  EXPECT_TRUE(mailbox.empty());
}

}  // namespace
}  // namespace sorto
