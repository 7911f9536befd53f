// The URI a drag out of the X11 window offers: what a drop target decodes back to the path.
#include "file_uri.hpp"

#include <gtest/gtest.h>

namespace sorto::window {
namespace {

TEST(FileUri, EscapesEveryByteButTheUnreservedOnes) {
  struct Case {
    const char* path;
    const char* uri;
  };
  // A '%' becomes %25 and each of # ? & + ; = [ ] ' is escaped with upper-case hex, while - . _ ~
  // and '/' stay as they are. The UTF-8 bytes C3 A9 escape one byte at a time to %C3%A9.
  const Case cases[] = {
      {"/tmp/sorto-drag/Sorto story 140 BPM.mid", "file:///tmp/sorto-drag/Sorto%20story%20140%20BPM.mid"},
      {"/run/user/1000/sorto-drag/Sorto motif Caf\xC3\xA9.mid",
       "file:///run/user/1000/sorto-drag/Sorto%20motif%20Caf%C3%A9.mid"},
      {"/tmp/100%#?&+;=[]'.mid", "file:///tmp/100%25%23%3F%26%2B%3B%3D%5B%5D%27.mid"},
      {"/a/-._~", "file:///a/-._~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_uri(c.path), c.uri);
    // Decoding must give back the exact path, so encoding and decoding round-trip.
    EXPECT_EQ(path_of_file_uri(c.uri), c.path);
  }
}

TEST(FileUri, ADropTakesTheFirstLocalMidiFileOfItsList) {
  struct Case {
    const char* list;
    std::optional<std::string> path;
  };
  // Comment lines and non-MIDI files are skipped, the extension matches in any case (.MIDI, .Mid)
  // and an empty host or "localhost" counts as local. An http URI, another host or a broken escape
  // such as "%2." yield nothing, as do ".mid.txt" and an empty list. CRLF and bare LF line ends
  // both work.
  const Case cases[] = {
      {"file:///home/me/take.mid\r\n", "/home/me/take.mid"},
      {"# from a browser\r\nfile:///a/notes.txt\r\nfile:///a/Caf%C3%A9.MIDI\r\nfile:///a/b.mid",
       "/a/Caf\xC3\xA9.MIDI"},
      {"file://localhost/a/b.Mid\n", "/a/b.Mid"},
      {"file:///a/x.mid.txt\r\n", std::nullopt},
      {"http://example.org/a.mid\r\nfile://otherhost/a.mid\r\nfile:///a%2.mid\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(first_midi_file(c.list), c.path);
  }
}

}  // namespace
}  // namespace sorto::window
