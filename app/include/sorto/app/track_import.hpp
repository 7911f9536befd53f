#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sorto/midi/reader.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

// A session after one track of a MIDI file was applied to it, not yet committed.
struct AppliedTrack {
  Current session;
  std::string status;                      // informational status line
  std::optional<std::uint64_t> new_motif;  // the motif to select after a motif import
};

// Applies note track `track` of `file` to a copy of `session`: as a new motif (storyboard built
// from `layout` when the storyboard is empty) or, with `as_harmony`, as the session's harmony.
// The caller commits the result. Precondition: `track` is below the file's track count.
Result<AppliedTrack> apply_track(const Current& session, const MidiFile& file, std::size_t track,
                                 bool as_harmony, Template layout);

// Adds `phrase` as a motif named `name` to a copy of `session` as an imported track is added:
// the storyboard is built from `layout` when it is empty, else its blocks are refreshed.
Result<AppliedTrack> apply_motif(const Current& session, std::string_view name, const Phrase& phrase,
                                 Template layout);

namespace messages {
inline constexpr std::string_view HARMONY_IMPORTED = "Harmony imported from {}. Blocks follow it now.";
inline constexpr std::string_view FILE_METER_KEPT = "The file is in {}; the session stays in {}.";
inline constexpr std::string_view FILE_METER_TAKEN = "Session meter set to {} from the file.";
inline constexpr std::string_view MOTIF_ADDED =
    "Added {} to the bin. Click its notes to lock what must survive.";
}  // namespace messages

}  // namespace sorto
