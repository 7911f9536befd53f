#include "sorto/app/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace sorto {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("sorto-files-" + std::string(info->name()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The same for a UTF-8 name: a narrow path would pass through the code page on Windows.
  std::string utf8_path(const std::string& name) const {
    const std::u8string text = (dir_ / fs::path(std::u8string(name.begin(), name.end()))).u8string();
    return {text.begin(), text.end()};
  }

  std::string make_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path dir_;
};

TEST_F(FilesTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  constexpr std::size_t MIB = 1024 * 1024;
  struct Case {
    std::size_t size;
    std::size_t limit;
    const char* error;  // nullptr: the bytes come back
  };
  const Case cases[] = {
      {0, MIB, nullptr},
      {MIB, MIB, nullptr},
      {MIB + 1, MIB, "File exceeds the 1 MiB limit."},
      {17 * MIB, SESSION_FILE_LIMIT, "File exceeds the 16 MiB limit."},
      {5 * MIB, MIDI_FILE_LIMIT, "File exceeds the 4 MiB limit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const auto read = read_limited(make_file("input.bin", bytes), c.limit);
    if (c.error == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, bytes);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    }
    fs::remove(path("input.bin"));
  }
}

TEST_F(FilesTest, MissingFileNamesThePathAndTheSystemReason) {
  const std::string missing = path("missing.json");
  const auto read = read_limited(missing, SESSION_FILE_LIMIT);
  ASSERT_FALSE(read.ok());
  const std::string prefix = "Cannot open " + missing + ": ";
  EXPECT_EQ(read.error().substr(0, prefix.size()), prefix);
  EXPECT_GT(read.error().size(), prefix.size());
}

#ifndef _WIN32
TEST_F(FilesTest, ReadFailureIsTheSystemTextAlone) {
  // A directory opens on POSIX systems but cannot be read.
  const auto read = read_limited(path(""), SESSION_FILE_LIMIT);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), std::generic_category().message(EISDIR));
}
#endif

TEST_F(FilesTest, WritesEveryByteOfANewFile) {
  const std::string bytes("{\"a\":1}\n\0\r\n\xff", 12);
  const std::string target = path("new.json");
  ASSERT_TRUE(write_new_file(target, bytes).ok());
  EXPECT_EQ(contents(target), bytes);
}

TEST_F(FilesTest, NeverOverwritesAnExistingFile) {
  const std::string target = make_file("taken.json", "keep me");
  const Status written = write_new_file(target, "new bytes");
  ASSERT_FALSE(written.ok());
  const std::string prefix = "Cannot create " + target + ": ";
  const std::string suffix = ". Choose a new filename if it already exists.";
  const std::string& message = written.error();
  ASSERT_GT(message.size(), prefix.size() + suffix.size());
  EXPECT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  EXPECT_EQ(contents(target), "keep me");
}

TEST_F(FilesTest, CannotCreateInAMissingDirectory) {
  const std::string target = path("no-such-dir/out.json");
  const Status written = write_new_file(target, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("Cannot create " + target + ": ", 0), 0u);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FilesTest, NonAsciiPathsWorkForEveryHelper) {
  const std::string dir = utf8_path("Déjà vu ♪ 音楽");
  ASSERT_TRUE(make_directories(dir).ok());
  const std::string file = dir + "/Ünïcode – story.json";
  ASSERT_TRUE(write_new_file(file, "{}").ok());
  EXPECT_TRUE(fs::exists(fs::path(std::u8string(file.begin(), file.end()))));
  const auto read = read_limited(file, SESSION_FILE_LIMIT);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "{}");

  const Status again = write_new_file(file, "[]");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().rfind("Cannot create " + file + ": ", 0), 0u);
  const auto missing = read_limited(dir + "/Ø.json", SESSION_FILE_LIMIT);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Cannot open " + dir + "/Ø.json: ", 0), 0u);
}

TEST_F(FilesTest, MakesNestedDirectoriesAndAcceptsExistingOnes) {
  const std::string nested = path("a/b/c");
  ASSERT_TRUE(make_directories(nested).ok());
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(make_directories(nested).ok());

  const std::string file = make_file("plain", "x");
  const Status over_file = make_directories(file);
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().rfind("Cannot create " + file + ": ", 0), 0u);
}

TEST(DefaultExtension, AddsTheExtensionOnlyWhenTheNameHasNone) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"story", "story.json"},
      {"story.json", "story.json"},
      {"story.mid", "story.mid"},
      {"story.v2", "story.v2"},
      {"story.", "story."},
      {"dir.d/story", "dir.d/story.json"},
      {"dir.d\\story", "dir.d\\story.json"},
      {".story", ".story.json"},
      {"dir/.story.json", "dir/.story.json"},
      {"dir/", "dir/"},
      {"..", ".."},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_default_extension(c.path, "json"), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace sorto
