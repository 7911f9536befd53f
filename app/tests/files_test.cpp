/*
 * Tests the helpers in files.hpp. read_limited reads a whole file up to a byte limit, and
 * write_new_file creates a file only where nothing exists yet. make_directories makes nested
 * folders, new_file_path and with_default_extension add extensions, and resolve_typed_path places
 * a typed path inside a folder. CreatedFiles removes what it created unless keep is called.
 * Failure messages are checked by prefix and suffix, because the middle holds the system's own
 * reason text.
 */
#include "sorto/app/files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

namespace fs = std::filesystem;

using FilesTest = testing::TempDirTest;
using testing::read_file;

TEST_F(FilesTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  constexpr std::size_t MIB = 1024 * 1024;
  struct Case {
    std::size_t size;
    std::size_t limit;
    const char* error;  // nullptr: the bytes come back
  };
  // A file exactly at the limit reads back. One byte more fails with a message giving the limit in
  // MiB, which puts SESSION_FILE_LIMIT at 16 MiB and MIDI_FILE_LIMIT at 4 MiB.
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
    // Each byte is i times 7 wrapped to a char, so a dropped, repeated or shifted byte changes the
    // compared string.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const auto read = read_limited(make_file("input.bin", bytes), c.limit);
    if (c.error == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, bytes);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    }
    // Removes the input so the next case writes a fresh file under the same name.
    fs::remove(path("input.bin"));
  }
}

TEST_F(FilesTest, MissingFileNamesThePathAndTheSystemReason) {
  const std::string missing = path("missing.json");
  const auto read = read_limited(missing, SESSION_FILE_LIMIT);
  ASSERT_FALSE(read.ok());
  // The message begins with the path and a colon, and a non-empty system reason must follow.
  const std::string prefix = "Cannot open " + missing + ": ";
  EXPECT_EQ(read.error().substr(0, prefix.size()), prefix);
  EXPECT_GT(read.error().size(), prefix.size());
}

#ifndef _WIN32
TEST_F(FilesTest, ReadFailureIsTheSystemTextAlone) {
  // A directory opens on POSIX systems but cannot be read.
  const auto read = read_limited(path(""), SESSION_FILE_LIMIT);
  ASSERT_FALSE(read.ok());
  // A read failure gives only the system text for EISDIR, with no path in front of it.
  EXPECT_EQ(read.error(), std::generic_category().message(EISDIR));
}

TEST_F(FilesTest, AFifoNeitherHangsNorIsReadWithoutEnd) {
  const std::string fifo = path("stream.mid");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Nobody writes: opening must not wait for a writer, and there is nothing to read.
  const auto idle = read_limited(fifo, MIDI_FILE_LIMIT);
  ASSERT_TRUE(idle.ok()) << idle.error();
  EXPECT_EQ(*idle, "");

  // A writer that never ends: refused at the limit. Opened for reading and writing, the FIFO
  // keeps a writer without waiting for a reader.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    const std::string chunk(4096, 'x');
    while (!done.load()) {
      // When the pipe is full, the nonblocking write fails and the feeder waits up to 10 ms for
      // room instead of spinning.
      if (::write(writer, chunk.data(), chunk.size()) < 0) {
        pollfd room{writer, POLLOUT, 0};
        ::poll(&room, 1, 10);
      }
    }
  });
  // The reader stops at the limit instead of waiting for an end of file that never comes; only
  // then is the feeder told to stop.
  const auto endless = read_limited(fifo, MIDI_FILE_LIMIT);
  done.store(true);
  feeder.join();
  ::close(writer);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), "File exceeds the 4 MiB limit.");
}

TEST_F(FilesTest, AFailedWriteRemovesThePartialFile) {
  // A file size limit makes the second write fail after the first created and filled the file.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of ending the process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string target = path("partial.mid");
  const Status written = write_new_file(target, std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), std::generic_category().message(EFBIG));
  EXPECT_FALSE(fs::exists(target));
}
#endif

TEST_F(FilesTest, WritesEveryByteOfANewFile) {
  // Twelve bytes, including a NUL, CR LF and a high byte. The explicit length keeps the NUL, and
  // reading back checks for no truncation or newline translation.
  const std::string bytes("{\"a\":1}\n\0\r\n\xff", 12);
  const std::string target = path("new.json");
  ASSERT_TRUE(write_new_file(target, bytes).ok());
  EXPECT_EQ(read_file(target), bytes);
}

TEST_F(FilesTest, NeverOverwritesAnExistingFile) {
  const std::string target = make_file("taken.json", "keep me");
  // An existing file makes the write fail. Its contents survive, and the message ends with advice
  // to choose another name.
  const Status written = write_new_file(target, "new bytes");
  ASSERT_FALSE(written.ok());
  const std::string prefix = "Cannot create " + target + ": ";
  const std::string suffix = ". Choose a new filename if it already exists.";
  const std::string& message = written.error();
  ASSERT_GT(message.size(), prefix.size() + suffix.size());
  EXPECT_EQ(message.substr(0, prefix.size()), prefix);
  EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  EXPECT_EQ(read_file(target), "keep me");
}

TEST_F(FilesTest, CannotCreateInAMissingDirectory) {
  const std::string target = path("no-such-dir/out.json");
  const Status written = write_new_file(target, "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("Cannot create " + target + ": ", 0), 0u);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FilesTest, NonAsciiPathsWorkForEveryHelper) {
  // The u8string check below confirms that the name on disk is the same UTF-8 and not text from a
  // narrow code page.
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
  // A regular file where a folder is wanted fails with the create message.
  const Status over_file = make_directories(file);
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().rfind("Cannot create " + file + ": ", 0), 0u);
}

TEST_F(FilesTest, NewFileGetsTheExtensionOnlyWhenNothingIsThere) {
  fs::create_directory(path("folder"));
  make_file("plain", "x");
  std::error_code no_links;  // a system without symbolic links skips that case
  fs::create_symlink(path("nowhere"), path("dangling"), no_links);
  struct Case {
    std::string path;
    std::string expected;
    bool occupied = true;
  };
  // occupied defaults to true, so only the first two paths are free. For them, .mid is added only
  // when the name has no extension. Anything already there, whether a folder, file, dangling link
  // or device, keeps its path unchanged, so the later write fails on it instead of creating a
  // sibling.
  std::vector<Case> cases = {
      {path("story"), path("story.mid"), false},
      {path("story.json"), path("story.json"), false},
      {path("folder"), path("folder")},
      {path("folder/"), path("folder/")},
      {path("plain"), path("plain")},
  };
  // The dangling-link case is added only if the link could be made.
  if (!no_links) cases.push_back({path("dangling"), path("dangling")});
#ifndef _WIN32
  cases.push_back({"/dev/null", "/dev/null"});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(new_file_path(c.path, "mid"), c.expected) << c.path;
    if (c.occupied) {
      // Whatever is there, creating the file is refused with the create message.
      const Status written = write_new_file(new_file_path(c.path, "mid"), "x");
      ASSERT_FALSE(written.ok()) << c.path;
      // The message names the path as typed, since new_file_path returned it unchanged.
      EXPECT_EQ(written.error().rfind("Cannot create " + c.path + ": ", 0), 0u) << written.error();
    }
  }
  // No write landed beside an occupied name, and the plain file kept its contents.
  EXPECT_FALSE(fs::exists(path("folder.mid")));
  EXPECT_FALSE(fs::exists(path("plain.mid")));
  EXPECT_EQ(read_file(path("plain")), "x");
}

TEST_F(FilesTest, CreatedFilesGoAgainUnlessKept) {
  const std::string kept_dir = path("kept/inner");
  {
    // keep makes destruction leave everything this object created in place.
    CreatedFiles created;
    ASSERT_TRUE(created.make_directories(kept_dir).ok());
    ASSERT_TRUE(created.write_new_file(kept_dir + "/a.json", "a").ok());
    created.keep();
  }
  EXPECT_EQ(read_file(kept_dir + "/a.json"), "a");

  // A failed run: its new files and folders go; what was there before stays.
  const std::string older = make_file("older.json", "older");
  {
    // Without keep, destruction removes the files and folders this object made. kept/inner existed
    // already, so only c.json leaves it, and older.json, which the failed write did not create,
    // stays.
    CreatedFiles created;
    // A trailing separator is accepted when making folders.
    ASSERT_TRUE(created.make_directories(path("new/deeper/")).ok());
    ASSERT_TRUE(created.make_directories(kept_dir).ok());
    ASSERT_TRUE(created.write_new_file(path("new/deeper/b.json"), "b").ok());
    ASSERT_TRUE(created.write_new_file(kept_dir + "/c.json", "c").ok());
    EXPECT_FALSE(created.write_new_file(older, "overwritten").ok());
  }
  EXPECT_FALSE(fs::exists(path("new")));
  EXPECT_FALSE(fs::exists(kept_dir + "/c.json"));
  EXPECT_EQ(read_file(kept_dir + "/a.json"), "a");
  EXPECT_EQ(read_file(older), "older");

  // A folder this run made that something else filled meanwhile stays, with what it holds.
  {
    // shared is new to this run, but by destruction it holds a file the run did not create, so the
    // folder and that file remain.
    CreatedFiles created;
    ASSERT_TRUE(created.make_directories(path("shared")).ok());
    make_file("shared/theirs.json", "theirs");
  }
  EXPECT_EQ(read_file(path("shared/theirs.json")), "theirs");
}

TEST(DefaultExtension, AddsTheExtensionOnlyWhenTheNameHasNone) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // An extension is added only when the last component, after either kind of slash, has no dot. A
  // leading dot alone does not count, a trailing dot does, and a trailing separator, .. or an
  // empty path are left as they are.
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

// A relative path is joined to the folder and normalized, so .. steps up from the folder. Absolute
// paths, an empty folder and an empty path come back unchanged.
TEST(TypedPaths, ARelativePathIsTakenInsideTheFolder) {
  struct Case {
    const char* typed;
    const char* folder;
    const char* expected;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"D:\\songs\\x.mid", "C:\\home", "D:\\songs\\x.mid"},
      {"x.mid", "C:\\home", "C:\\home\\x.mid"},
      {"..\\x.mid", "C:\\home\\u", "C:\\home\\x.mid"},
      {"x.mid", "", "x.mid"},
      {"", "C:\\home", ""},
  };
#else
  const Case cases[] = {
      {"/songs/x.mid", "/home/u", "/songs/x.mid"},
      {"x.mid", "/home/u", "/home/u/x.mid"},
      {"sub/../x.mid", "/home/u/", "/home/u/x.mid"},
      {"../x.mid", "/home/u", "/home/x.mid"},
      {"x.mid", "", "x.mid"},
      {"", "/home/u", ""},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_typed_path(c.typed, c.folder), c.expected) << c.typed << " in " << c.folder;
  }
}

}  // namespace
}  // namespace sorto
