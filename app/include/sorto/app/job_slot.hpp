#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sorto/midi/reader.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

// What a background file operation hands back to the editor.
struct Imported {
  MidiFile file;
};
struct Exported {
  std::string path;
};
struct Saved {
  std::string path;
};
struct Loaded {
  Current session;  // already validated
};
struct Canceled {};
using JobResult = std::variant<Imported, Exported, Saved, Loaded, Canceled, Failure>;

struct FinishedJob {
  JobResult result;
  std::uint64_t launch_revision = 0;  // session_revision when the operation started
};

// The single background-operation slot between the editor and the operation runner's worker:
// the editor claims it, the worker pushes its one result, the editor takes it. Never touched by
// the audio thread; its mutex is never held together with the session store's lock.
class JobSlot {
 public:
  JobSlot() = default;
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;

  // Editor: claims the slot; false while another operation runs.
  bool try_begin_operation();
  bool operation_busy() const { return operation_busy_.load(std::memory_order_acquire); }
  // Gives the slot back for an operation that never started, so it has no result to take.
  void end_operation();

  // Background operations push their result; the editor takes it.
  void push_job_result(JobResult result, std::uint64_t launch_revision);
  // The most recently pushed result; taking one ends the background operation.
  std::optional<FinishedJob> take_job_result();

 private:
  std::mutex jobs_mutex_;
  std::vector<FinishedJob> job_results_;
  std::atomic<bool> operation_busy_{false};
};

}  // namespace sorto
