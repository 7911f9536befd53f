/*
 * Implements the compile and export commands, plus export_midi, which demo also uses. Both
 * commands read the session, render its storyboard into one timeline, and then part ways. compile
 * schedules the timeline with the session's performance, tempo and meter, checks that the result
 * fits a player clip, and prints the events as JSON. export writes MIDI bytes to a new file or to
 * standard output.
 */
#include <memory>
#include <string>

#include "command.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/performance.hpp"
#include "sorto/render.hpp"

namespace sorto::cli {
namespace {

std::string compiled_document(const CompiledPerformance& compiled) {
  JsonWriter json;
  // This only sizes the buffer ahead. For example, 1000 events reserve 96 × 1000 + 64 = 96064
  // bytes.
  json.reserve(96 * compiled.events.size() + 64);
  json.begin_object();
  json.key("events");
  json.begin_array();
  for (const ScheduledEvent& event : compiled.events) {
    json.begin_object();
    json.key("time");
    json.value(std::int64_t{event.time});
    json.key("role");
    json.value(unsigned{event.role});
    json.key("kind");
    // The kind is used as an index into EVENT_KIND_NAMES, so the table must follow the enum's
    // order.
    json.value(EVENT_KIND_NAMES[static_cast<std::size_t>(event.kind)]);
    json.key("channel");
    json.value(unsigned{event.channel});
    json.key("data1");
    json.value(unsigned{event.data1});
    json.key("data2");
    json.value(unsigned{event.data2});
    json.key("rest");
    json.value(unsigned{event.rest});
    json.key("wrapped");
    json.value(event.wrapped);
    json.end_object();
  }
  json.end_array();
  json.key("length");
  json.value(std::uint64_t{compiled.length});
  json.key("lead");
  json.value(std::uint64_t{compiled.lead});
  json.end_object();
  return json.take();
}

}  // namespace

Result<std::string> export_midi(const Current& session) {
  // Shared with demo, so demo-story.mid holds exactly the bytes that export would write.
  const auto timeline = render_storyboard(session);
  if (!timeline) return fail(timeline.error());
  return write_midi_file(*timeline, session.performance, session.tempo, session.settings.meter.beats,
                         session.settings.meter.unit);
}

int run_compile(const Arguments& args, Io& io) {
  const auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  const auto timeline = render_storyboard(*session);
  if (!timeline) return report_failure(io, timeline.error());
  // Here compensation comes only from the --compensate flag.
  const auto compiled = compile_performance(*timeline, session->performance, session->tempo,
                                            args.flag("compensate"), session->settings.meter);
  if (!compiled) return report_failure(io, compiled.error());
  // The clip is only checked here, as the player would receive it; too big for the stack.
  const auto clip = std::make_unique<PerformanceClip>();
  if (const Status built = build_clip(*compiled, *clip); !built) return report_failure(io, built.error());
  return print_line(io, compiled_document(*compiled));
}

int run_export(const Arguments& args, Io& io) {
  const std::string* out = args.value("out");
  // --out is checked before the session is read, so a usage error leaves standard input untouched.
  if (out == nullptr) return command_usage_error(io, "export", "missing --out PATH");
  const auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  const auto bytes = export_midi(*session);
  if (!bytes) return report_failure(io, bytes.error());
  // write_output adds "mid" only when PATH has no extension and nothing exists at PATH.
  return write_output(io, *out, *bytes, "mid");
}

}  // namespace sorto::cli
