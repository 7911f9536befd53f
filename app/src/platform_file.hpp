#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The operating system's side of the file helpers: raw calls and the system's own error texts.
// Everything the user reads is worded in files.cpp.
namespace sorto::platform {

enum class FileStage { Open, Transfer };

struct FileError {
  FileStage stage = FileStage::Open;
  std::string system_text;
};

// At most `max_bytes` bytes from the start of the file.
std::variant<std::string, FileError> read_up_to(const std::string& path, std::size_t max_bytes);

// Creates the file exclusively, writes all bytes and flushes them to the disk.
// Open means the file could not be created; Transfer means it was created and removed again.
std::optional<FileError> create_and_write(const std::string& path, std::string_view bytes);

// The user's home folder as UTF-8 (HOME, on Windows USERPROFILE), or none when it is not set.
std::optional<std::string> home_folder();

}  // namespace sorto::platform
