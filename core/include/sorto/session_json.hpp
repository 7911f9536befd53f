#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

inline constexpr std::size_t MAX_SESSION_BYTES = 16u * 1024u * 1024u;

// A session document of the form before storyboards: one motif and saved ideas.
struct LegacySettings {
  std::uint8_t bars = 8;
  std::uint8_t root = 0;
  Scale scale = Scale::Minor;
  std::uint8_t variation = 55;
  bool preserve_rhythm = false;
  bool preserve_contour = true;
  Ending ending = Ending::Resolve;
  std::uint8_t low = 48;
  std::uint8_t high = 84;
  std::uint64_t seed = 42;
};

struct Gesture {
  std::string name;
  Phrase phrase;
};

struct LegacySession {
  std::optional<Phrase> source;
  LegacySettings settings{};
  std::optional<Phrase> accepted;
  double tempo = DEFAULT_TEMPO;
  bool follow_host = false;
  Harmony harmony{};
  Audition audition = Audition::Internal;
  bool looping = false;
  PerformanceSettings performance = default_performance();
  std::vector<Gesture> gestures;
};

// Validated, compact document bytes.
Result<std::string> encode_session(const Current& session);
// The document bytes without validation or size check (the host state keeps whatever is committed).
std::string write_session_document(const Current& session);
// A Current, migrated when legacy; not validated. Errors are the reader's own sentences.
Result<Current> decode_session(std::string_view bytes);

// What decode_session reads, and whether it was read as a current document or came through the
// migration (which drops what it cannot take over).
struct DecodedSession {
  Current session;
  bool migrated = false;
};
Result<DecodedSession> decode_session_form(std::string_view bytes);
Result<Current> load_session(std::string_view bytes);
Status validate_session(const Current& session);
Current migrate_legacy_session(const LegacySession& legacy);

namespace messages {
inline constexpr std::string_view SESSION_TOO_LARGE = "Session exceeds the 16 MiB limit.";
inline constexpr std::string_view SESSION_VERSION = "Unsupported session version.";
inline constexpr std::string_view SESSION_TEMPO = "Tempo must be between 30 and 300 BPM.";
inline constexpr std::string_view SESSION_COUNTS = "Too many motifs or blocks.";
inline constexpr std::string_view INVALID_MOTIF = "Invalid motif.";
inline constexpr std::string_view INVALID_BLOCK = "Invalid storyboard block.";
inline constexpr std::string_view OPTION_LENGTH = "A block option does not match its length.";
}  // namespace messages

}  // namespace sorto
