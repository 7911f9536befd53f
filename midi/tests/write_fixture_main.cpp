// Writes a few exported files and, beside each, the summary another MIDI library must read
// from it (check_with_mido.py compares the two). Usage: sorto_midi_write_fixture DIR
// DIR/good holds true summaries; DIR/tampered holds one with a note-on moved by a tick,
// which the checker must reject.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sorto/midi/writer.hpp"
#include "sorto/performance.hpp"

namespace {

using nlohmann::json;
using sorto::Note;
using sorto::PerformanceSettings;

// One exported file: the phrase and settings handed to the writer, plus the values the summary
// needs that the compiled events do not carry.
struct Scenario {
  std::string name;
  // The timeline's notes and length, kept apart: GCC 12 at -O3 warns falsely about a phrase nested
  // in a braced scenario.
  std::vector<Note> notes;
  sorto::Tick length;
  PerformanceSettings settings;
  double tempo;
  sorto::Meter meter;
  // The tempo meta value the file must hold: 500,000 for 120 BPM, 428,571 for 140 (428,571.4
  // exactly), 600,000 for 100, 200,000 for 300.
  std::uint32_t micros_per_quarter;
  std::uint32_t offset;  // the lead-in the file must start with
  // Names of the role tracks in file order; one is used only for each role that produces events.
  std::vector<std::string> track_names;
};

// Seven notes ending at 6720, inside two 4/4 bars of 7680.
std::vector<Note> melody() {
  return {Note{0, 480, 60, 80},    Note{480, 480, 62, 90},    Note{960, 960, 64, 100},
          Note{1920, 240, 67, 70}, Note{2400, 1440, 65, 110}, Note{3840, 1920, 64, 90},
          Note{5760, 960, 62, 60}};
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> out;

  out.push_back({"solo",
                 melody(),
                 7680,
                 sorto::default_performance(),
                 120,
                 {4, 4},
                 500000,
                 0,
                 {"Primary (channel 1)"}});

  PerformanceSettings curves = sorto::default_performance();
  curves.mode = sorto::RoleMode::Alternating;
  curves.voices[0].name = "Lead";
  curves.voices[0].controller = {true, 1, 0, {{0, 0}, {1000, 127}}};
  // Voice 1 on channel 5 is named with channel 6, since names count channels from one.
  curves.voices[1].name = "Bl\u00E4ser";
  curves.voices[1].channel = 5;
  curves.voices[1].transpose = 7;
  curves.voices[1].gate = 60;
  curves.voices[1].controller = {true, 11, 100, {{0, 0}, {500, 127}, {1000, 0}}};
  // 8640 is three 3/4 bars of 2880.
  out.push_back({"two_roles_curves",
                 melody(),
                 8640,
                 curves,
                 140,
                 {3, 4},
                 428571,
                 0,
                 {"Lead (channel 1)", "Bl\u00E4ser (channel 6)"}});

  PerformanceSettings compensated = sorto::default_performance();
  compensated.mode = sorto::RoleMode::CallResponse;
  compensated.compensated_export = true;
  compensated.voices[0].attack_ms = 20;
  compensated.voices[0].release_ms = 50;
  compensated.voices[1].attack_ms = 100;  // 160 ticks at 100 BPM: the lead
  compensated.voices[1].controller.enabled = true;
  sorto::curve_shape(compensated.voices[1].controller, sorto::CurveShape::Pulse);
  // The offset 2880 is one 6/8 bar, long enough for the 160-tick lead.
  out.push_back({"compensated",
                 melody(),
                 8640,
                 compensated,
                 100,
                 {6, 8},
                 600000,
                 2880,
                 {"Primary (channel 1)", "Answer (channel 2)"}});

  PerformanceSettings long_lead = sorto::default_performance();
  long_lead.compensated_export = true;
  long_lead.voices[0].attack_ms = 500;  // 2400 ticks at 300 BPM, more than one 2/4 bar
  // Two 2/4 bars (3840), because one bar of 1920 is shorter than the 2400-tick lead.
  out.push_back({"long_lead", melody(), 7680, long_lead, 300, {2, 4}, 200000, 3840, {"Primary (channel 1)"}});

  return out;
}

// Maps an event kind to the checker's message type name; NoteOn leaves the switch and takes the
// final return.
const char* type_name(sorto::EventKind kind) {
  switch (kind) {
    case sorto::EventKind::NoteOff:
      return "note_off";
    case sorto::EventKind::ControlChange:
      return "control_change";
    case sorto::EventKind::NoteOn:
      break;
  }
  return "note_on";
}

// What the file must contain, built from the compiled events rather than from the bytes.
json expected_summary(const Scenario& scenario) {
  // Compiles the same inputs the writer gets, so the summary follows the compiler's events and
  // timing rather than the written bytes; a failure exits with status 2.
  const auto compiled =
      sorto::compile_performance(sorto::Phrase{scenario.notes, scenario.length}, scenario.settings,
                                 scenario.tempo, scenario.settings.compensated_export, scenario.meter);
  if (!compiled) {
    std::fprintf(stderr, "%s: %s\n", scenario.name.c_str(), compiled.error().c_str());
    std::exit(2);
  }
  // Every track ends at the compiled length moved by the lead-in offset.
  const std::uint32_t end = compiled->length + scenario.offset;
  json tracks = json::array();
  // Conductor: no name, then tempo and time signature at tick 0 with the fixed 24 and 8 fields,
  // then its end.
  tracks.push_back({{"name", nullptr},
                    {"events",
                     {{0, "set_tempo", scenario.micros_per_quarter},
                      {0, "time_signature", scenario.meter.beats, scenario.meter.unit, 24, 8},
                      {end, "end_of_track"}}}});
  std::size_t named = 0;
  for (std::uint8_t role = 0; role < 2; ++role) {
    json events = json::array();
    for (const sorto::ScheduledEvent& e : compiled->events) {
      // Wrapped events are left out of the expectation; the writer test likewise finds only one
      // note-on per note in the file.
      if (e.role != role || e.wrapped) continue;
      // The event time is widened to 64 bits before the lead-in offset is added.
      const auto tick = static_cast<std::int64_t>(e.time) + scenario.offset;
      events.push_back({tick, type_name(e.kind), e.channel, e.data1, e.data2});
    }
    // A role with no events gets no track, and its name is not used up, so track_names stays
    // aligned with the written tracks.
    if (events.empty()) continue;
    const sorto::VoiceProfile& voice = scenario.settings.voices[role];
    if (voice.controller.enabled) {
      // An enabled curve ends with its rest value at the track's end tick, just before
      // end-of-track.
      events.push_back({end, "control_change", voice.channel, voice.controller.cc, voice.controller.rest});
    }
    events.push_back({end, "end_of_track"});
    tracks.push_back({{"name", scenario.track_names.at(named++)}, {"events", events}});
  }
  // Format 1 at 960 per quarter, as the writer's header carries.
  return {{"format", 1}, {"division", 960}, {"tracks", tracks}};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  // Truncates any old file; a stream that failed after writing exits with status 2.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::exit(2);
  }
}

int write_fixtures(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path good = root / "good";
  const std::filesystem::path tampered = root / "tampered";
  // Deletes everything under DIR first, so the folders hold only this run's output.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(good);
  std::filesystem::create_directories(tampered);

  for (const Scenario& scenario : scenarios()) {
    const auto bytes =
        sorto::write_midi_file(sorto::Phrase{scenario.notes, scenario.length}, scenario.settings,
                               scenario.tempo, scenario.meter.beats, scenario.meter.unit);
    if (!bytes) {
      std::fprintf(stderr, "%s: %s\n", scenario.name.c_str(), bytes.error().c_str());
      return 2;
    }
    json summary = expected_summary(scenario);
    write_text(good / (scenario.name + ".mid"), *bytes);
    write_text(good / (scenario.name + ".expected.json"), summary.dump(1));

    if (scenario.name == "solo") {
      // tracks[1] is the first role track and its first event the first note-on; moving that one
      // tick while keeping the .mid bytes gives the checker a summary it must reject.
      json& first_note_on = summary["tracks"][1]["events"][0];
      first_note_on[0] = first_note_on[0].get<std::int64_t>() + 1;
      write_text(tampered / "solo.mid", *bytes);
      write_text(tampered / "solo.expected.json", summary.dump(1));
    }
  }
  return 0;
}

}  // namespace

// A folder that cannot be made or a JSON fault ends the run with its message, not a terminate.
int main(int argc, char** argv) {
  try {
    return write_fixtures(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
