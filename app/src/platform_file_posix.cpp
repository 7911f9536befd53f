/*
 * Implements the file helpers on POSIX. read_up_to reads in 64 KB chunks up to a byte limit.
 * create_and_write creates a new file exclusively, writes, fsyncs and closes it, and removes it if
 * any of those steps fails. Descriptor closes the descriptor on every exit path, and each error
 * carries errno's generic text and the stage that failed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform_file.hpp"

namespace sorto::platform {
namespace {

constexpr std::size_t CHUNK_BYTES = 64 * 1024;

std::string system_text(int error) { return std::generic_category().message(error); }

FileError error_now(FileStage stage) { return FileError{stage, system_text(errno)}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a deferred write error, so the writer checks it.
  int release_and_close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write only advances past the bytes written, and the loop writes the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::variant<std::string, FileError> read_up_to(const std::string& path, std::size_t max_bytes) {
  // Opening a FIFO without a writer would wait for one forever; non-blocking, it opens at once and
  // reads as empty. Reading itself blocks again, so a stream with a writer is read to the limit.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return error_now(FileStage::Open);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
    return error_now(FileStage::Transfer);

  std::string bytes;
  while (bytes.size() < max_bytes) {
    const std::size_t old_size = bytes.size();
    // The buffer grows by one chunk at most and never beyond max_bytes; e.g. a 100000-byte limit
    // reads 65536 bytes, then 34464.
    bytes.resize(old_size + std::min(CHUNK_BYTES, max_bytes - old_size));
    const ssize_t got = ::read(file.get(), bytes.data() + old_size, bytes.size() - old_size);
    if (got < 0) {
      if (errno == EINTR) {
        // An interrupted read drops the unused space and is retried.
        bytes.resize(old_size);
        continue;
      }
      return error_now(FileStage::Transfer);
    }
    bytes.resize(old_size + static_cast<std::size_t>(got));
    // Zero bytes means end of file; the buffer was already trimmed to its real size.
    if (got == 0) break;
  }
  return bytes;
}

std::optional<FileError> create_and_write(const std::string& path, std::string_view bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) return error_now(FileStage::Open);

  // The chain stops at the first failing step, so errno still holds that step's error when
  // error_now reads it below.
  if (write_all(file.get(), bytes) && ::fsync(file.get()) == 0 && file.release_and_close() == 0) {
    return std::nullopt;
  }
  const FileError failure = error_now(FileStage::Transfer);
  // If close itself failed, the descriptor is already -1 and is not closed again before the file
  // is removed.
  if (file.get() >= 0) file.release_and_close();
  ::unlink(path.c_str());
  return failure;
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::string(home);
}

}  // namespace sorto::platform
