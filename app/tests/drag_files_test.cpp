/*
 * Tests the drag-file helpers. drag_file_stem turns typed text into a file name stem, and
 * write_drag_file picks a free, numbered name in a folder. remove_old_drag_files clears files
 * older than DRAG_FILE_LIFETIME, and drag_folder returns a per-user folder. DragFileWriter runs a
 * write on its own thread and hands back the result once through take. The fixture tests work in
 * TempDirTest's folder through path and make_file.
 */
#include "sorto/app/drag_files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "sorto/app/drag_file_writer.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

namespace fs = std::filesystem;
using DragFilesTest = testing::TempDirTest;

TEST(DragFileStem, KeepsWhatAProducerTypedAndDropsWhatFileSystemsRefuse) {
  struct Case {
    const char* text;
    const char* stem;
  };
  // Each character a file system refuses becomes a space, and runs of spaces collapse. Outer
  // spaces and trailing dots go, and a name left empty falls back to Sorto.
  const Case cases[] = {
      {"Sorto motif Hook", "Sorto motif Hook"},
      {"Sorto motif Caf\xC3\xA9 \xE2\x99\xAF", "Sorto motif Caf\xC3\xA9 \xE2\x99\xAF"},  // UTF-8 stays
      {"Sorto motif ../../etc/passwd", "Sorto motif .. .. etc passwd"},  // no way out of the folder
      {"a\\b:c*d?e\"f<g>h|i", "a b c d e f g h i"},
      {"tab\there\nnewline", "tab here newline"},
      {"trailing dots...", "trailing dots"},
      {"  spaced   out  ", "spaced out"},
      {"", "Sorto"},
      {"///", "Sorto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(drag_file_stem(c.text), c.stem);
  }
}

TEST_F(DragFilesTest, ANameThatExistsGetsTheNextNumberAndNothingIsOverwritten) {
  const std::string folder = path("");
  // Three writes with one stem: the first takes the plain name, later ones put 2 and 3 before
  // .mid, and each file keeps its own bytes.
  const Result<std::string> first = write_drag_file(folder, "Sorto story 140 BPM", "one");
  const Result<std::string> second = write_drag_file(folder, "Sorto story 140 BPM", "two");
  const Result<std::string> third = write_drag_file(folder, "Sorto story 140 BPM", "three");
  ASSERT_TRUE(first.ok() && second.ok() && third.ok());
  EXPECT_EQ(fs::path(*first).filename(), "Sorto story 140 BPM.mid");
  EXPECT_EQ(fs::path(*second).filename(), "Sorto story 140 BPM 2.mid");
  EXPECT_EQ(fs::path(*third).filename(), "Sorto story 140 BPM 3.mid");
  EXPECT_EQ(testing::read_file(*first), "one");
  EXPECT_EQ(testing::read_file(*third), "three");
}

TEST_F(DragFilesTest, AFolderThatIsMissingFailsWithTheCreateMessage) {
  const Result<std::string> written = write_drag_file(path("missing"), "Sorto motif Hook", "x");
  ASSERT_FALSE(written.ok());
  // A missing folder gives the same create message as an occupied name, advice about existing
  // files included.
  EXPECT_NE(written.error().find("Cannot create "), std::string::npos);
  EXPECT_NE(written.error().find("Choose a new filename if it already exists."), std::string::npos);
}

TEST_F(DragFilesTest, OnlyFilesOlderThanADayAreRemoved) {
  const std::string old_file = make_file("old.mid", "x");
  const std::string new_file = make_file("new.mid", "x");
  fs::create_directory(path("folder"));
  // A day and more later, the folder is old too, but only files go.
  const auto now = fs::file_time_type::clock::now() + DRAG_FILE_LIFETIME + std::chrono::hours(1);
  // One minute past the lifetime goes and one minute short of it stays, so the cut lies between
  // the two.
  fs::last_write_time(old_file, now - DRAG_FILE_LIFETIME - std::chrono::minutes(1));
  fs::last_write_time(new_file, now - DRAG_FILE_LIFETIME + std::chrono::minutes(1));
  // remove_old_drag_files takes now as an argument, so files can be aged by moving now forward
  // instead of waiting.
  remove_old_drag_files(path(""), now);
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(new_file));
  EXPECT_TRUE(fs::exists(path("folder")));
}

TEST(DragFolder, IsTheUsersOwnAndStaysTheSame) {
  const Result<std::string> first = drag_folder();
  const Result<std::string> second = drag_folder();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(fs::is_directory(*first));
#ifndef _WIN32
  // On POSIX the folder must grant the group and others no access at all.
  const auto permissions = fs::status(*first).permissions();
  EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
}

// Polls take every 2 ms for up to 20 seconds. take yields a result only once, and a timeout
// becomes a failure instead of a hang.
Result<std::string> finished(DragFileWriter& writer) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    if (std::optional<Result<std::string>> outcome = writer.take()) return std::move(*outcome);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return fail("the writer never finished");
}

TEST(DragFileWriterTest, WritesIntoTheDragFolderOnItsThreadAndClearsOldFiles) {
  const Result<std::string> folder = drag_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  const std::string old_file = (fs::path(*folder) / "stale drag file.mid").string();
  std::ofstream(fs::path(old_file), std::ios::binary) << "old";
  // A file backdated past the lifetime shows that running the writer also clears old files from
  // the drag folder.
  fs::last_write_time(old_file,
                      fs::file_time_type::clock::now() - DRAG_FILE_LIFETIME - std::chrono::hours(1));

  DragFileWriter writer;
  EXPECT_FALSE(writer.take().has_value());
  writer.start("Sorto motif Writer test", "MThd bytes");
  const Result<std::string> written = finished(writer);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(fs::path(*written).parent_path(), fs::path(*folder));
  // rfind from position 0 checks for a prefix, because a number may follow the stem.
  EXPECT_EQ(fs::path(*written).filename().string().rfind("Sorto motif Writer test", 0), 0u);
  EXPECT_EQ(testing::read_file(*written), "MThd bytes");
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_FALSE(writer.take().has_value());  // taken once
  fs::remove(*written);
}

#ifndef _WIN32
TEST_F(DragFilesTest, AFolderThatCannotBeMadeIsTheWritersFailure) {
  // Where the folder should be, a file of that name.
  const std::string in_the_way = make_file("sorto-drag", "in the way");
  Result<std::string> written = fail("not run");
  {
    // XDG_RUNTIME_DIR points at the temp folder, where a plain file named sorto-drag already sits,
    // so making the drag folder fails. The ScopedEnvironment restores the variable when the block
    // ends.
    const testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", fs::path(in_the_way).parent_path().string());
    DragFileWriter writer;
    writer.start("Sorto motif Hook", "x");
    written = finished(writer);
  }
  ASSERT_FALSE(written.ok());
  // The message names the file in the way, which shows that the failure comes from making the
  // folder and not from writing the file.
  EXPECT_EQ(written.error().rfind("Cannot create " + in_the_way, 0), 0u) << written.error();
}
#endif

}  // namespace
}  // namespace sorto
