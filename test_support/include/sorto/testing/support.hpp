#pragma once

// Helpers the test programs of every library share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"

namespace sorto::testing {

// "ok" or the failure's message, so that one column of a case table holds both.
inline std::string message_of(const Status& status) { return status.ok() ? "ok" : status.error(); }

template <class T>
std::string message_of(const Result<T>& result) {
  return result.ok() ? "ok" : result.error();
}

// A note without locks; pitch and velocity default to the note record's own.
inline Note note(Tick start, Tick duration, std::uint8_t pitch = Note{}.pitch,
                 std::uint8_t velocity = Note{}.velocity) {
  Note made;
  made.start = start;
  made.duration = duration;
  made.pitch = pitch;
  made.velocity = velocity;
  return made;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture with a fresh directory of its own for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("sorto-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
            std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes `bytes` into a new file of the directory and returns its path.
  std::string make_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace sorto::testing
