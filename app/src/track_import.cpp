/*
 * Applies an imported MIDI track to a copy of the session, either as the harmony or as a new
 * motif, and joins the status messages into one space-separated line. apply_track adopts the
 * file's meter and tempo only while the session has no motifs, then hands the notes to
 * apply_motif. apply_motif adds the motif, then either refreshes existing blocks or builds blocks
 * from the chosen template when there are none.
 */
#include "sorto/app/track_import.hpp"

#include <cmath>
#include <vector>

#include "sorto/text.hpp"

namespace sorto {

namespace {

std::string join_with_spaces(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

}  // namespace

Result<AppliedTrack> apply_track(const Current& session, const MidiFile& file, std::size_t track,
                                 bool as_harmony, Template layout) {
  // at throws std::out_of_range when the track index is past the end.
  const MidiTrack& source = file.tracks.at(track);
  AppliedTrack applied{session, {}, std::nullopt};
  Current& edited = applied.session;
  // The track's own warnings follow the main message, which is inserted at the front.
  std::vector<std::string> status(source.warnings.begin(), source.warnings.end());

  if (as_harmony) {
    Result<Harmony> harmony = import_harmony(source.notes, source.length);
    if (!harmony) return fail(harmony.error());
    edited.harmony = std::move(harmony).value();
    refresh_blocks(edited);
    status.insert(status.begin(), fill(messages::HARMONY_IMPORTED, source.name));
    applied.status = join_with_spaces(status);
    return applied;
  }

  if (file.meter && *file.meter != edited.settings.meter) {
    if (!edited.motifs.empty()) {
      status.push_back(
          fill(messages::FILE_METER_KEPT, meter_label(*file.meter), meter_label(edited.settings.meter)));
    } else {
      edited.settings.meter = *file.meter;
      status.push_back(fill(messages::FILE_METER_TAKEN, meter_label(*file.meter)));
    }
  }
  // A first motif brings its tempo along; later imports keep the session's.
  if (file.tempo && edited.motifs.empty() && *file.tempo >= MIN_TEMPO && *file.tempo <= MAX_TEMPO) {
    edited.tempo = std::round(*file.tempo);
  }

  Result<AppliedTrack> added = apply_motif(edited, source.name, Phrase{source.notes, source.length}, layout);
  if (!added) return added;
  status.insert(status.begin(), added->status);
  added->status = join_with_spaces(status);
  return added;
}

Result<AppliedTrack> apply_motif(const Current& session, std::string_view name, const Phrase& phrase,
                                 Template layout) {
  AppliedTrack applied{session, {}, std::nullopt};
  Current& edited = applied.session;
  Result<std::uint64_t> motif = add_motif(edited, name, phrase);
  if (!motif) return fail(motif.error());
  if (!edited.blocks.empty()) {
    refresh_blocks(edited);
  } else if (Status built = apply_template(edited, layout, *motif); !built) {
    return fail(built.error());
  }
  applied.status = fill(messages::MOTIF_ADDED, name);
  applied.new_motif = *motif;
  return applied;
}

}  // namespace sorto
