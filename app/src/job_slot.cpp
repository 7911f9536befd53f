/*
 * Claims a single operation slot with an atomic flag and queues finished results under a mutex;
 * the flag stays set until take_job_result removes a result, not when the worker ends.
 */
#include "sorto/app/job_slot.hpp"

#include <utility>

namespace sorto {

bool JobSlot::try_begin_operation() {
  bool idle = false;
  // Only one caller can swap false to true; every other caller sees the slot as taken.
  return operation_busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel);
}

void JobSlot::end_operation() { operation_busy_.store(false, std::memory_order_release); }

void JobSlot::push_job_result(JobResult result, std::uint64_t launch_revision) {
  std::lock_guard lock(jobs_mutex_);
  job_results_.push_back({std::move(result), launch_revision});
}

std::optional<FinishedJob> JobSlot::take_job_result() {
  std::optional<FinishedJob> taken;
  {
    std::lock_guard lock(jobs_mutex_);
    if (job_results_.empty()) return std::nullopt;
    taken = std::move(job_results_.back());
    job_results_.pop_back();
  }
  operation_busy_.store(false, std::memory_order_release);
  return taken;
}

}  // namespace sorto
