/*
 * Implements the file helpers on Windows. Paths are converted from UTF-8 to wide strings, reads go
 * in 64 KB chunks up to a limit, and writes create a new file with CREATE_NEW. The file is then
 * written, flushed and closed, and deleted again if any step fails. Handle closes the file on
 * every exit path, and each error carries the system message for GetLastError and the stage that
 * failed.
 */
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform_file.hpp"
#include "sorto/app/win32_text.hpp"

namespace sorto::platform {
namespace {

constexpr DWORD CHUNK_BYTES = 64 * 1024;

// The system's message, without the line break (and final period) Windows appends.
std::string system_text(DWORD error) {
  wchar_t* buffer = nullptr;
  // FormatMessageW allocates the buffer itself, and it is freed below with LocalFree; when the
  // lookup fails, the text falls back to the numeric code.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text =
      length > 0 ? utf8_from_wide(std::wstring_view(buffer, length)) : "Error " + std::to_string(error);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

FileError error_now(FileStage stage) { return FileError{stage, system_text(GetLastError())}; }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != 0;
  }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so a large buffer goes out in 1 GiB pieces.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    // Success with nothing written would repeat forever; report it as the device failing.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::variant<std::string, FileError> read_up_to(const std::string& path, std::size_t max_bytes) {
  std::wstring wide;
  // A path that cannot be converted is reported as an open failure, with whatever GetLastError
  // then holds.
  if (!wide_from_utf8(path, wide)) return error_now(FileStage::Open);
  Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return error_now(FileStage::Open);

  std::string bytes;
  while (bytes.size() < max_bytes) {
    const std::size_t old_size = bytes.size();
    // want never exceeds the chunk size or what remains under max_bytes, so the cast to DWORD
    // cannot truncate.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(CHUNK_BYTES, max_bytes - old_size));
    bytes.resize(old_size + want);
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + old_size, want, &got, nullptr)) {
      return error_now(FileStage::Transfer);
    }
    bytes.resize(old_size + got);
    // ReadFile succeeding with zero bytes marks the end of the file.
    if (got == 0) break;
  }
  return bytes;
}

std::optional<FileError> create_and_write(const std::string& path, std::string_view bytes) {
  std::wstring wide;
  if (!wide_from_utf8(path, wide)) return error_now(FileStage::Open);
  Handle file(
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return error_now(FileStage::Open);

  // The steps run in order and stop at the first failure, so GetLastError below reflects that
  // step.
  if (write_all(file.get(), bytes) && FlushFileBuffers(file.get()) && file.close()) return std::nullopt;
  const FileError failure = error_now(FileStage::Transfer);
  // When close itself failed, the handle is already invalid and is not closed a second time.
  if (file.valid()) file.close();
  DeleteFileW(wide.c_str());
  return failure;
}

std::optional<std::string> home_folder() {
  // The wide environment: the narrow one passes through the code page.
  const wchar_t* home = _wgetenv(L"USERPROFILE");
  if (home == nullptr || home[0] == L'\0') return std::nullopt;
  return utf8_from_wide(home);
}

}  // namespace sorto::platform
