#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "sorto/testing/support.hpp"

namespace sorto::test_support {

// The desktop's dialog programs played by shell scripts in a folder that is alone on PATH while
// this object lives, so no dialog the machine has is found and no desktop is needed.
class FakeDialogProgram {
 public:
  explicit FakeDialogProgram(const testing::TempDir& dir) : dir_(dir) {
    const char* path = std::getenv("PATH");
    saved_path_ = path == nullptr ? "" : path;
    std::filesystem::create_directories(dir_.root() / "bin");
    ::setenv("PATH", dir_.path("bin").c_str(), 1);
  }
  FakeDialogProgram(const FakeDialogProgram&) = delete;
  FakeDialogProgram& operator=(const FakeDialogProgram&) = delete;
  ~FakeDialogProgram() { ::setenv("PATH", saved_path_.c_str(), 1); }

  // The program `name` running the shell commands; it records its arguments, one a line.
  void install(const std::string& name, const std::string& commands) const {
    const std::string script =
        dir_.write("bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_.path(name + ".args") + "'\n" +
                                      commands + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::string arguments(const std::string& name) const {
    return testing::read_file(dir_.path(name + ".args"));
  }

  // Commands that mark the dialog as open and then wait as a user would, until a signal ends them.
  std::string waiting() const { return ": > '" + started_path() + "'; exec /bin/sleep 60"; }
  std::string started_path() const { return dir_.path("started"); }
  bool started() const { return std::filesystem::exists(started_path()); }
  void wait_until_started() const {
    while (!started()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  const testing::TempDir& dir_;
  std::string saved_path_;
};

}  // namespace sorto::test_support
