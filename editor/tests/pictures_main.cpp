// Writes PNG pictures of the editor's screens, painted without a window:
//   sorto_editor_pictures DIR
#include <cstdio>
#include <string>

#include "editor_driver.hpp"
#include "panels/panels.hpp"
#include "sorto/app/editor_size.hpp"
#include "sorto/story.hpp"

using sorto::editor::testing::EditorDriver;

namespace {

// Used for the main driver and for the pointer position in scroll_bottom_panel, so that helper
// only aims correctly on a driver of this size.
constexpr float WIDTH = 1100;
constexpr float HEIGHT = 850;
// The smallest editor size, converted to float like WIDTH and HEIGHT.
constexpr auto MIN_WIDTH = static_cast<float>(sorto::MIN_EDITOR_WIDTH);
constexpr auto MIN_HEIGHT = static_cast<float>(sorto::MIN_EDITOR_HEIGHT);

// Prints each path it writes, so the run's output lists the pictures. Callers chain it as `ok = ok
// && save(...)`: once a save fails, later saves are not called, though the clicks between them
// still run.
bool save(EditorDriver& driver, const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name + ".png";
  if (!write_png(driver.picture(), path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// Two roles that answer each other, each with a controller curve of several points.
sorto::Current with_sound_roles(sorto::Current session) {
  // Takes the session by value and returns the changed copy. voices[0] gets an explicit list of
  // curve points and voices[1] a shaped curve, so the picture shows both kinds.
  sorto::PerformanceSettings& performance = session.performance;
  performance.mode = sorto::RoleMode::CallResponse;
  sorto::ControllerCurve& primary = performance.voices[0].controller;
  primary.enabled = true;
  primary.cc = 74;
  primary.points = {{0, 20}, {180, 96}, {420, 60}, {700, 127}, {1000, 10}};
  sorto::VoiceProfile& answer = performance.voices[1];
  answer.transpose = -12;
  answer.gate = 85;
  answer.attack_ms = 12;
  answer.controller.enabled = true;
  // The answer's curve points come from curve_shape rather than from a list.
  sorto::curve_shape(answer.controller, sorto::CurveShape::Pulse);
  return session;
}

// Scrolls the bottom panel by wheel notches (negative: down).
void scroll_bottom_panel(EditorDriver& driver, float notches) {
  // The bottom panel sits directly above the status bar, so its top is HEIGHT minus both heights.
  // The pointer goes 40 points below that top so the wheel event lands in the panel.
  const float top = HEIGHT - sorto::editor::STATUS_BAR_HEIGHT - sorto::editor::BOTTOM_PANEL_HEIGHT;
  driver.editor().push(sorto::editor::InputEvent::pointer(WIDTH / 2, top + 40));
  driver.editor().push(sorto::editor::InputEvent::wheel(0, notches));
  // The pushed events take effect only when a frame runs.
  driver.frame();
}

// The crowded demo (the longest names) in the smallest window, at scales 1 and 2.
bool smallest_window(const std::string& folder) {
  // Each scale gets a new driver, so the scale-2 pass also begins at the welcome screen before the
  // demo is installed.
  bool ok = true;
  for (const float scale : {1.0f, 2.0f}) {
    const std::string prefix = scale == 1.0f ? "smallest-" : "smallest-scale-2-";
    EditorDriver driver(MIN_WIDTH, MIN_HEIGHT, scale);
    driver.frame();
    ok = ok && save(driver, folder, prefix + "welcome");
    driver.install(sorto::editor::testing::crowded_demo());
    driver.frame();
    ok = ok && save(driver, folder, prefix + "storyboard");
    driver.click("GENERATION");
    ok = ok && save(driver, folder, prefix + "generation");
    driver.click("HARMONY");
    ok = ok && save(driver, folder, prefix + "harmony");
    driver.click("SOUND ROLES");
    ok = ok && save(driver, folder, prefix + "sound-roles");
    driver.click("motif card");
    ok = ok && save(driver, folder, prefix + "motif");
  }
  return ok;
}

// The bin while a recording runs: two notes in, one held.
bool recording(const std::string& folder) {
  // Has its own full-size driver, so the main sequence's state does not carry into this picture.
  EditorDriver driver(WIDTH, HEIGHT);
  driver.install(sorto::editor::testing::refreshed_demo());
  driver.frame();
  driver.click("record length");
  driver.click("record length/2 bars");
  // Record only arms the capture; the lines below do what the audio thread would do: start the
  // take and push notes.
  driver.click("Record");
  sorto::NoteCapture& capture = driver.link().capture;
  // Every pushed note carries the armed take's id.
  const std::uint32_t take = capture.take();
  capture.start(take, 0.04);  // 120 BPM at 48 kHz
  // The first field is the sample position. A zero in the last field ends the pitch started
  // before, so 60 and 67 end and 65, pushed at 48000, is still held.
  for (const sorto::CapturedNote& note :
       {sorto::CapturedNote{0, take, 60, 90}, sorto::CapturedNote{20000, take, 60, 0},
        sorto::CapturedNote{24000, take, 67, 90}, sorto::CapturedNote{40000, take, 67, 0},
        sorto::CapturedNote{48000, take, 65, 90}}) {
    capture.push(note);
  }
  // The published position, 60000, lies past the last push, so the bin draws up to that point and
  // the held note extends to it.
  capture.publish_position(60000);
  driver.move_to(WIDTH / 2, HEIGHT / 2);  // no tooltip over the bin
  return save(driver, folder, "recording");
}

}  // namespace

int main(int argc, char** argv) {
  // Bad usage exits with 2, a failed picture with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: sorto_editor_pictures DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  EditorDriver driver(WIDTH, HEIGHT);
  driver.frame();
  bool ok = save(driver, folder, "welcome");
  driver.click("Load the demo");
  ok = ok && save(driver, folder, "demo");
  // Hovering the centre of "Drag MIDI" shows the handle's hover look.
  driver.move_to(driver.centre_of("Drag MIDI").first, driver.centre_of("Drag MIDI").second);
  ok = ok && save(driver, folder, "drag-handle-hovered");
  driver.click("Play");
  // Lets audio run before the picture is taken, so the screen is shown while playing.
  driver.play_audio(60);
  ok = ok && save(driver, folder, "demo-playing");
  driver.click("Stop");
  driver.click("Add block");
  ok = ok && save(driver, folder, "add-block-menu");
  driver.click_at(1, 1);  // closes the menu
  driver.click("GENERATION");
  ok = ok && save(driver, folder, "generation");
  driver.click("Scale");
  ok = ok && save(driver, folder, "scale-menu");
  // Choosing a scale closes the menu before the next tab is clicked.
  driver.click("Scale/Major");
  driver.click("HARMONY");
  driver.click("Progression");
  ok = ok && save(driver, folder, "harmony");
  // The number picks one of several items that share a name.
  driver.click("chord-quality", 1);
  ok = ok && save(driver, folder, "chord-quality-menu");
  driver.click("chord-quality/Minor 7");
  driver.click("chord-root", 2);
  driver.click("chord-root/C♯");
  ok = ok && save(driver, folder, "harmony-edited");
  driver.click("motif card");
  driver.click("motif note", 0);  // a whole note
  driver.click("Pitch");
  driver.click("motif note", 2);  // a pitch
  ok = ok && save(driver, folder, "motif");
  // Installs the committed session with its sound roles changed, so the earlier edits stay in the
  // later pictures.
  driver.install(with_sound_roles(driver.committed()));
  driver.click("SOUND ROLES");
  ok = ok && save(driver, folder, "sound-roles");
  // Two notches bring the primary curve into view; twenty more reach the answer voice.
  scroll_bottom_panel(driver, -2);
  ok = ok && save(driver, folder, "sound-roles-primary-curve");
  scroll_bottom_panel(driver, -20);
  ok = ok && save(driver, folder, "sound-roles-answer");
  driver.click("File paths");
  ok = ok && save(driver, folder, "file-paths");
  // Both functions create their own drivers. Because of the `&&`, they are skipped if any earlier
  // save failed.
  ok = ok && recording(folder);
  ok = ok && smallest_window(folder);
  return ok ? 0 : 1;
}
