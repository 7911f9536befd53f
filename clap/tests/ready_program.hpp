#pragma once

// Another program a window test talks to: started with a command, it says "ready" on its first
// line once its window is up, and tells how it went by its exit status.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace sorto::testing {

class ReadyProgram {
 public:
  explicit ReadyProgram(const std::string& command) {
    pipe_ = popen(command.c_str(), "r");
    char line[64] = {};
    ready_ =
        pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr && std::string(line) == "ready\n";
  }
  ~ReadyProgram() {
    if (pipe_ != nullptr) pclose(pipe_);
  }
  ReadyProgram(const ReadyProgram&) = delete;
  ReadyProgram& operator=(const ReadyProgram&) = delete;

  bool ready() const { return ready_; }
  // Waits for the program to end.
  int exit_status() {
    const int status = pclose(std::exchange(pipe_, nullptr));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  FILE* pipe_ = nullptr;
  bool ready_ = false;
};

}  // namespace sorto::testing
