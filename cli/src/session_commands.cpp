/*
 * Implements the refresh, render and validate commands, each reading a session through
 * read_session and returning report_failure's result on any error. Refresh rewrites the session's
 * blocks and prints it re-encoded, render prints the rendered storyboard as one JSON phrase, and
 * validate prints ok once the session reads.
 */
#include "command.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"

namespace sorto::cli {

int run_refresh(const Arguments& args, Io& io) {
  auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  refresh_blocks(*session);
  const auto document = encode_session(*session);
  if (!document) return report_failure(io, document.error());
  return print_line(io, *document);
}

int run_render(const Arguments& args, Io& io) {
  const auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  const auto timeline = render_storyboard(*session);
  if (!timeline) return report_failure(io, timeline.error());
  JsonWriter json;
  write_phrase(json, *timeline);
  return print_line(io, json.text());
}

int run_validate(const Arguments& args, Io& io) {
  const auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  return print_line(io, "ok");
}

}  // namespace sorto::cli
