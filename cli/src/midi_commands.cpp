/*
 * Implements the inspect and import commands. Both read a MIDI file through read_midi, from a path
 * or from standard input, under the MIDI size limit, and parse it. inspect prints the parsed
 * tracks as one JSON document. import first checks --track, --template and --session, then applies
 * the chosen track to a starting session and prints the encoded result. Bad arguments go out
 * through command_usage_error (exit 2); read, parse, apply and encode failures go through
 * report_failure (exit 1).
 */
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "command.hpp"
#include "sorto/app/files.hpp"
#include "sorto/app/track_import.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/session_json.hpp"
#include "sorto/text.hpp"

namespace sorto::cli {
namespace {

Result<MidiFile> read_midi(const std::string& path, std::istream& in) {
  const auto bytes = read_input(path, in, MIDI_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  return parse_midi_file(*bytes);
}

// Keys are always written in the order tempo, meter, tracks. Tempo and meter are written as null
// when the file has none, and each track lists its notes, length, warnings and channels.
std::string inspect_document(const MidiFile& file) {
  JsonWriter json;
  json.begin_object();
  json.key("tempo");
  if (file.tempo) {
    json.tempo(*file.tempo);
  } else {
    json.null();
  }
  json.key("meter");
  if (file.meter) {
    json.begin_object();
    json.key("beats");
    json.value(unsigned{file.meter->beats});
    json.key("unit");
    json.value(unsigned{file.meter->unit});
    json.end_object();
  } else {
    json.null();
  }
  json.key("tracks");
  json.begin_array();
  for (const MidiTrack& track : file.tracks) {
    json.begin_object();
    json.key("name");
    json.value(track.name);
    json.key("notes");
    json.begin_array();
    for (const Note& note : track.notes) write_note(json, note);
    json.end_array();
    json.key("length");
    json.value(std::uint64_t{track.length});
    json.key("warnings");
    json.begin_array();
    for (const std::string& warning : track.warnings) json.value(warning);
    json.end_array();
    json.key("channels");
    json.begin_array();
    for (const std::uint8_t channel : track.channels) json.value(unsigned{channel});
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  return json.take();
}

// A track number counts from 1; one too large for any file is simply past the last track.
std::optional<std::size_t> parse_track_number(std::string_view text) {
  std::size_t number = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign or leading space, and an empty text fails with invalid_argument.
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Trailing text such as "2x" stops short of the end and is refused.
  if (stop != end) return std::nullopt;
  // On overflow from_chars still consumes all the digits, so an overlong number like
  // "99999999999999999999" becomes SIZE_MAX. The check against the track count then reports it as
  // a missing track instead of a malformed one.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
  // "0" parses cleanly but is refused, because track numbers count from 1.
  if (error != std::errc{} || number == 0) return std::nullopt;
  return number;
}

std::optional<Template> parse_template(std::string_view text) {
  const auto found = std::find(TEMPLATE_NAMES.begin(), TEMPLATE_NAMES.end(), text);
  if (found == TEMPLATE_NAMES.end()) return std::nullopt;
  // The enumerator is the index in TEMPLATE_NAMES, so the table must list names in Template's
  // order.
  return static_cast<Template>(found - TEMPLATE_NAMES.begin());
}

// "arc, question-answer, breathe or build"
std::string template_choices() {
  std::string text;
  for (std::size_t i = 0; i < TEMPLATE_NAMES.size(); ++i) {
    // With four names, the separators before indexes 1 and 2 are ", " and the one before the last
    // is " or ". A single name gets no separator.
    if (i > 0) text += i + 1 == TEMPLATE_NAMES.size() ? " or " : ", ";
    text += TEMPLATE_NAMES[i];
  }
  return text;
}

Result<Current> read_start_session(const std::string* path, std::istream& in) {
  // Without --session, import starts from the default session. Otherwise the file is read with the
  // session limit and loaded as read_session does.
  if (path == nullptr) return default_session();
  const auto bytes = read_input(*path, in, SESSION_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  return load_session(*bytes);
}

}  // namespace

int run_inspect(const Arguments& args, Io& io) {
  const std::string* path = args.first_positional();
  if (path == nullptr) return command_usage_error(io, "inspect", "missing MIDI file");
  const auto file = read_midi(*path, io.in);
  if (!file) return report_failure(io, file.error());
  return print_line(io, inspect_document(*file));
}

int run_import(const Arguments& args, Io& io) {
  const std::string* midi_path = args.first_positional();
  // All arguments are checked before any input is read, so a usage error leaves standard input
  // unread.
  if (midi_path == nullptr) return command_usage_error(io, "import", "missing MIDI file");

  std::size_t track_number = 1;
  if (const std::string* text = args.value("track")) {
    const auto number = parse_track_number(*text);
    if (!number)
      return command_usage_error(io, "import", "'--track " + *text + "' is not a track number (1 or more)");
    track_number = *number;
  }
  Template layout = Template::StoryArc;
  if (const std::string* text = args.value("template")) {
    const auto parsed = parse_template(*text);
    if (!parsed) {
      return command_usage_error(io, "import",
                                 "unknown template '" + *text + "' (" + template_choices() + ")");
    }
    layout = *parsed;
  }
  const std::string* session_path = args.value("session");
  // Both inputs would come from the one standard input stream, so this combination is refused up
  // front.
  if (*midi_path == "-" && session_path != nullptr && *session_path == "-") {
    return command_usage_error(io, "import", "MIDI and --session cannot both be standard input");
  }

  const auto file = read_midi(*midi_path, io.in);
  if (!file) return report_failure(io, file.error());
  // The track count is known only after parsing, so this check comes after read_midi. A valid
  // number satisfies 1 ≤ track_number ≤ tracks.size().
  if (track_number > file->tracks.size()) {
    return command_usage_error(
        io, "import",
        fill("there is no note track {} (the file has {})", *args.value("track"), file->tracks.size()));
  }
  const auto session = read_start_session(session_path, io.in);
  if (!session) return report_failure(io, session.error());

  // track_number - 1 turns the 1-based number into a vector index.
  const auto applied = apply_track(*session, *file, track_number - 1, args.flag("harmony"), layout);
  if (!applied) return report_failure(io, applied.error());
  // What the editor's commit would refuse is refused here too.
  const auto document = encode_session(applied->session);
  if (!document) return report_failure(io, document.error());
  print_line(io, *document);
  // The status goes to standard error, so standard output holds only the session document.
  io.err << applied->status << '\n';
  return EXIT_OK;
}

}  // namespace sorto::cli
