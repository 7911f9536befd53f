/*
 * Holds file helpers over UTF-8 path strings: limited reads, writes of new files, directory
 * creation, default extensions and typed paths resolved against a folder. A failure during the
 * transfer itself is returned as the system text alone, while open and create failures also name
 * the path. CreatedFiles records the directories and files it makes and removes them, newest
 * first, when destroyed.
 */
#include "sorto/app/files.hpp"

#include <filesystem>
#include <system_error>

#include "platform_file.hpp"
#include "sorto/text.hpp"

namespace sorto {
namespace {

// A u8string path keeps UTF-8 names intact where the narrow path would use a code page.
std::filesystem::path native_path(std::string_view path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// symlink_status does not follow links, so a dangling link still counts as existing; any error
// counts as absent.
bool exists_as_given(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

}  // namespace

std::string too_large_message(std::size_t limit_bytes) {
  // The limit is shown in whole mebibytes, rounded down: 5,242,880 bytes shows as 5.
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
  // Because limit plus one byte was read, a file of exactly limit bytes passes and one byte more
  // fails.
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
  const std::filesystem::path target = native_path(path);
  std::error_code error;
  std::filesystem::create_directories(target, error);
  if (error) return fail(fill(messages::CANNOT_CREATE, path, error.message()));
  return Status::success();
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  // A dot at position 0 is no extension: "song" and ".hidden" get ".mid" added, while "a.b/song"
  // is judged by "song" alone.
  const bool has_extension = name.size() > 1 && name.find('.', 1) != std::string_view::npos;
  // Paths that end in a separator, or that name "." or "..", stay unchanged.
  const bool no_file_name = name.empty() || name == "." || name == "..";
  std::string result(path);
  if (!has_extension && !no_file_name) {
    result += '.';
    result += extension;
  }
  return result;
}

std::string new_file_path(std::string_view path, std::string_view extension) {
  // An existing path is kept as typed even without an extension; only a new one gets the default
  // added.
  if (exists_as_given(native_path(path))) return std::string(path);
  return with_default_extension(path, extension);
}

std::string resolve_typed_path(std::string_view typed, std::string_view folder) {
  const std::filesystem::path given = native_path(typed);
  // Empty text, an empty folder or an absolute path comes back unchanged; "a/../b.mid" in "/x"
  // becomes "/x/b.mid".
  if (typed.empty() || folder.empty() || given.is_absolute()) return std::string(typed);
  const std::u8string resolved = (native_path(folder) / given).lexically_normal().u8string();
  return {resolved.begin(), resolved.end()};
}

std::optional<std::string> existing_folder_of(std::string_view path) {
  const std::filesystem::path folder = native_path(path).parent_path();
  std::error_code error;
  // A path with no parent part, like "song.mid", or whose parent is not a directory, gives
  // nothing.
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  const std::u8string text = folder.u8string();
  return std::string(text.begin(), text.end());
}

CreatedFiles::~CreatedFiles() {
  // Going newest first removes files and inner directories before the directories that hold them;
  // a directory that is not empty fails to go and stays.
  for (auto path = created_.rbegin(); path != created_.rend(); ++path) {
    std::error_code ignored;  // tidying up: what cannot go stays
    std::filesystem::remove(native_path(*path), ignored);
  }
}

Status CreatedFiles::make_directories(const std::string& path) {
  // The missing directories, deepest first, found before any is made.
  std::vector<std::string> missing;
  std::filesystem::path step = native_path(path);
  if (!step.has_filename()) step = step.parent_path();  // "dir/" is "dir"
  while (!step.empty() && !exists_as_given(step)) {
    const std::u8string name = step.u8string();
    missing.emplace_back(name.begin(), name.end());
    // A root is its own parent, which ends the walk.
    if (step == step.parent_path()) break;
    step = step.parent_path();
  }
  Status made = sorto::make_directories(path);
  // A failed attempt may still have made the first few.
  for (auto directory = missing.rbegin(); directory != missing.rend(); ++directory) {
    // Only directories that now exist are recorded, shallowest first, so the destructor's reverse
    // walk removes the deepest first.
    if (exists_as_given(native_path(*directory))) created_.push_back(*directory);
  }
  return made;
}

Status CreatedFiles::write_new_file(const std::string& path, std::string_view bytes) {
  if (Status written = sorto::write_new_file(path, bytes); !written) return written;
  // A path is recorded only after its write succeeds; a failed write adds nothing for later
  // removal.
  created_.push_back(path);
  return Status::success();
}

}  // namespace sorto
