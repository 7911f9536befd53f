/*
 * Checks how JobSlot hands back operation results. try_begin_operation claims the busy flag, and
 * push_job_result stores each result with its launch revision. take_job_result returns the most
 * recently pushed result first, and it clears the busy flag only when it actually returns
 * something.
 */
#include "sorto/app/job_slot.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace sorto {
namespace {

TEST(JobSlot, LaterJobResultIsTakenFirstAndEndsTheOperation) {
  JobSlot jobs;
  EXPECT_FALSE(jobs.operation_busy());
  ASSERT_TRUE(jobs.try_begin_operation());
  EXPECT_FALSE(jobs.try_begin_operation());
  jobs.push_job_result(Saved{"first.json"}, 3);
  jobs.push_job_result(Failure{"second"}, 4);

  // Two results are waiting. The one pushed with revision 4 comes out first, and taking it ends
  // the operation even though the older result is still waiting.
  auto taken = jobs.take_job_result();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->launch_revision, 4u);
  ASSERT_TRUE(std::holds_alternative<Failure>(taken->result));
  EXPECT_EQ(std::get<Failure>(taken->result).message, "second");
  EXPECT_FALSE(jobs.operation_busy());

  ASSERT_TRUE(jobs.try_begin_operation());
  taken = jobs.take_job_result();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(std::get<Saved>(taken->result).path, "first.json");
  EXPECT_FALSE(jobs.operation_busy());

  // Nothing to take leaves a running operation alone.
  ASSERT_TRUE(jobs.try_begin_operation());
  EXPECT_FALSE(jobs.take_job_result().has_value());
  EXPECT_TRUE(jobs.operation_busy());
}

}  // namespace
}  // namespace sorto
