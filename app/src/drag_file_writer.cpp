/*
 * Writes a MIDI drag file on a worker thread, so the caller need not wait for the disk. start
 * joins any earlier worker, clears the outcome and launches a worker that finds the drag folder,
 * removes expired files and writes the bytes under a free name. take hands the outcome back once,
 * under the mutex. The destructor joins, so the worker never outlives the object it writes into.
 */
#include "sorto/app/drag_file_writer.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform_thread.hpp"
#include "sorto/app/drag_files.hpp"

namespace sorto {
namespace {

Result<std::string> write_into_drag_folder(const std::string& stem, const std::string& bytes) {
  const Result<std::string> folder = drag_folder();
  if (!folder) return fail(folder.error());
  remove_old_drag_files(*folder, std::filesystem::file_time_type::clock::now());
  return write_drag_file(*folder, stem, bytes);
}

}  // namespace

DragFileWriter::~DragFileWriter() { join(); }

void DragFileWriter::join() {
  if (thread_.joinable()) thread_.join();
}

void DragFileWriter::start(std::string stem, std::string bytes) {
  // Joining first keeps at most one worker, so no earlier write can set the outcome after it is
  // cleared below.
  join();
  {
    const std::lock_guard lock(mutex_);
    outcome_.reset();
  }
  try {
    thread_ = std::thread([this, stem = std::move(stem), bytes = std::move(bytes)] {
      platform::name_this_thread("sorto-drag-file");
      Result<std::string> written = write_into_drag_folder(stem, bytes);
      const std::lock_guard lock(mutex_);
      outcome_ = std::move(written);
    });
  } catch (const std::system_error& error) {
    const std::lock_guard lock(mutex_);
    outcome_ = fail(error.code().message());
  }
}

std::optional<Result<std::string>> DragFileWriter::take() {
  std::optional<Result<std::string>> taken;
  {
    const std::lock_guard lock(mutex_);
    taken = std::exchange(outcome_, std::nullopt);
  }
  if (taken) join();  // finished: the thread is ending, so this is at most a moment
  return taken;
}

}  // namespace sorto
