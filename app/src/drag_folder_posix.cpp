/*
 * Makes or reuses the per-user drag folder on POSIX systems, under XDG_RUNTIME_DIR when it is
 * absolute, else under TMPDIR or /tmp with the effective user id in the name.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drag_folder.hpp"
#include "sorto/app/files.hpp"
#include "sorto/text.hpp"

namespace sorto::platform {

Result<std::string> make_private_folder(std::string_view name) {
  // The runtime folder is the user's own already; the shared /tmp needs the user id in the name.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path;
  if (runtime != nullptr && runtime[0] == '/') {
    path = std::string(runtime) + "/" + std::string(name);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/" + std::string(name) + "-" +
           std::to_string(static_cast<unsigned long>(::geteuid()));
  }
  // EEXIST passes here because the checks below decide whether an existing entry may be used.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(fill(messages::CANNOT_CREATE, path, std::strerror(errno)));
  }
  struct stat info {};
  // lstat does not follow links, so a symlink planted at the path fails the directory test.
  if (::lstat(path.c_str(), &info) != 0)
    return fail(fill(messages::CANNOT_CREATE, path, std::strerror(errno)));
  // Mask 0077 covers the group and other permission bits; any one of them set refuses the folder.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0077) != 0) {
    return fail(fill(messages::CANNOT_CREATE, path, std::strerror(EPERM)));
  }
  return path;
}

}  // namespace sorto::platform
