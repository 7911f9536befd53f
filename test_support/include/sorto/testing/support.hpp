#pragma once

// Helpers the test programs of every library share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/voice.hpp"
#include "sorto/voice_fade.hpp"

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

// The internal voices' output around a note cut short at sample `cut`: loud just before, falling
// to silence over the stop fade without a jump larger than the fade's own step plus what an
// oscillator at `hertz` moves in a sample, and exactly 0 from the fade's last sample on for
// `quiet` samples.
inline void expect_faded_cut(const std::vector<float>& heard, std::size_t cut, double sample_rate,
                             double hertz, std::size_t quiet) {
  const std::size_t fade = stop_fade_samples(sample_rate);
  ASSERT_GT(cut, 0u);
  ASSERT_GE(heard.size(), cut + fade + quiet);
  ASSERT_GT(std::fabs(heard[cut - 1]), 0.5 * VOICE_LEVEL) << "the note sounds loud when it is cut";

  const double oscillator = VOICE_LEVEL * 2.0 * std::numbers::pi * hertz / sample_rate;
  const double largest_step = VOICE_LEVEL / static_cast<double>(fade) + oscillator + 1e-7;
  for (std::size_t i = 1; i < heard.size(); ++i)
    ASSERT_LE(std::fabs(heard[i] - heard[i - 1]), largest_step) << "sample " << i << ", cut at " << cut;

  EXPECT_NE(heard[cut + fade - 2], 0.0f) << "still fading";
  for (std::size_t i = cut + fade - 1; i < cut + fade + quiet; ++i)
    ASSERT_EQ(heard[i], 0.0f) << "sample " << i << ", cut at " << cut;
}

inline std::string read_file(const std::string& utf8_path) {
  std::ifstream in(std::filesystem::path(std::u8string(utf8_path.begin(), utf8_path.end())),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Standard MIDI File (format 1) of `tracks` note tracks named "Part 1"…; track t holds t + 1
// quarter notes at 96 ticks per quarter.
inline std::string midi_with_tracks(int tracks) {
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string file = "MThd" + be32(6) + std::string{0, 1, 0, static_cast<char>(tracks), 0, 96};
  for (int t = 0; t < tracks; ++t) {
    std::string events;
    const std::string name = "Part " + std::to_string(t + 1);
    events += std::string{0, static_cast<char>(0xFF), 3, static_cast<char>(name.size())} + name;
    for (int n = 0; n <= t; ++n) {
      events += std::string{0, static_cast<char>(0x90), static_cast<char>(60 + n), 100};
      events += std::string{96, static_cast<char>(0x80), static_cast<char>(60 + n), 0};
    }
    events += std::string{0, static_cast<char>(0xFF), 0x2F, 0};
    file += "MTrk" + be32(static_cast<std::uint32_t>(events.size())) + events;
  }
  return file;
}

// The environment variable that decides where a user's private temporary files go (the drag
// folder among them).
#ifdef _WIN32
inline constexpr const char* PRIVATE_TEMP_VARIABLE = "TMP";
#else
inline constexpr const char* PRIVATE_TEMP_VARIABLE = "XDG_RUNTIME_DIR";
#endif

// The environment variable that names the user's home folder.
#ifdef _WIN32
inline constexpr const char* HOME_VARIABLE = "USERPROFILE";
#else
inline constexpr const char* HOME_VARIABLE = "HOME";
#endif

// Sets an environment variable, or removes it for none, until the end of the scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set(value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() { set(saved_); }

 private:
  void set(const std::optional<std::string>& value) const {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value->c_str() : "");  // the empty value removes it
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> saved_;
};

// A fresh folder for one test under the system's temporary folder, removed with all it holds.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test =
        info == nullptr ? "none" : std::string(info->test_suite_name()) + "-" + info->name();
    root_ = std::filesystem::temp_directory_path() /
            ("sorto-" + test + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // A test may have taken the write permission away from a folder inside.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, error)) {
      if (entry.is_directory(error)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
      }
    }
    std::filesystem::remove_all(root_, error);
  }

  const std::filesystem::path& root() const { return root_; }
  // The path of `name` in the folder, both as UTF-8 (a narrow path would pass through the code
  // page on Windows).
  std::string path(const std::string& name) const {
    const std::u8string text =
        (root_ / std::filesystem::path(std::u8string(name.begin(), name.end()))).u8string();
    return {text.begin(), text.end()};
  }
  // Writes `bytes` into a new file of the folder with ordinary streams and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string written = path(name);
    std::ofstream(std::filesystem::path(std::u8string(written.begin(), written.end())), std::ios::binary)
        << bytes;
    return written;
  }

 private:
  std::filesystem::path root_;
};

// A fixture with a fresh folder of its own for each test.
class TempDirTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  // The same for a UTF-8 name: a narrow path would pass through the code page on Windows.
  std::string utf8_path(const std::string& name) const { return dir_.path(name); }
  std::string make_file(const std::string& name, const std::string& bytes) const {
    return dir_.write(name, bytes);
  }

 private:
  TempDir dir_;
};

}  // namespace sorto::testing
