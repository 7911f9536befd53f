#include "sorto/app/files.hpp"

#include <filesystem>
#include <system_error>

#include "platform_file.hpp"
#include "sorto/text.hpp"

namespace sorto {

std::string too_large_message(std::size_t limit_bytes) {
  return fill(messages::FILE_TOO_LARGE, limit_bytes / (1024u * 1024u));
}

Result<std::string> read_limited(const std::string& path, std::size_t limit_bytes) {
  // One byte past the limit is enough to know the file is too long.
  auto read = platform::read_up_to(path, limit_bytes + 1);
  if (const auto* error = std::get_if<platform::FileError>(&read)) {
    if (error->stage == platform::FileStage::Transfer) return fail(error->system_text);
    return fail(fill(messages::CANNOT_OPEN, path, error->system_text));
  }
  std::string& bytes = std::get<std::string>(read);
  if (bytes.size() > limit_bytes) return fail(too_large_message(limit_bytes));
  return std::move(bytes);
}

Status write_new_file(const std::string& path, std::string_view bytes) {
  const auto error = platform::create_and_write(path, bytes);
  if (!error) return Status::success();
  if (error->stage == platform::FileStage::Transfer) return fail(error->system_text);
  return fail(fill(messages::CANNOT_CREATE, path, error->system_text));
}

Status make_directories(const std::string& path) {
  // A u8string path keeps UTF-8 names intact where the narrow path would use a code page.
  const std::filesystem::path target(std::u8string(path.begin(), path.end()));
  std::error_code error;
  std::filesystem::create_directories(target, error);
  if (error) return fail(fill(messages::CANNOT_CREATE, path, error.message()));
  return Status::success();
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const bool has_extension = name.size() > 1 && name.find('.', 1) != std::string_view::npos;
  const bool no_file_name = name.empty() || name == "." || name == "..";
  std::string result(path);
  if (!has_extension && !no_file_name) {
    result += '.';
    result += extension;
  }
  return result;
}

}  // namespace sorto
