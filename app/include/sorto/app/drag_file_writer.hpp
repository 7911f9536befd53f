#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sorto/result.hpp"

namespace sorto {

// Writes the file of a drag out of the editor on a short-lived thread of its own, so that the
// editor's frame on the host's main thread never waits for the disk. One write at a time: a new
// one waits for the one before (they take milliseconds). Lives on the host's main thread, with the editor.
class DragFileWriter {
 public:
  DragFileWriter() = default;
  ~DragFileWriter();
  DragFileWriter(const DragFileWriter&) = delete;
  DragFileWriter& operator=(const DragFileWriter&) = delete;

  // Writes `bytes` as "<stem>.mid" (or "<stem> 2.mid"…) into drag_folder(), after clearing the
  // folder's old files; an outcome from before that nobody took is dropped.
  void start(std::string stem, std::string bytes);
  // The path written, or why not, once the write finished; nothing while it runs or when idle.
  std::optional<Result<std::string>> take();

 private:
  void join();

  std::thread thread_;
  std::mutex mutex_;
  std::optional<Result<std::string>> outcome_;  // guarded by mutex_
};

}  // namespace sorto
