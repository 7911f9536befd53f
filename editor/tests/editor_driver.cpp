/*
 * Runs a whole Editor without a window against a shared SessionLink, and builds the demo sessions
 * the tests start from. Every input helper pushes InputEvents into the editor and then calls
 * frame(). frame() advances a private clock by a fixed step and renders at width and height times
 * scale, so the ItemLog read by centre_of, enabled and has always describes the last rendered
 * frame. A label can only be found after a frame has drawn it. play_audio stands in for the audio
 * thread by stepping the driver's own PlaybackEngine against link_->playback, block by block.
 */
#include "editor_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "sorto/harmony.hpp"
#include "sorto/performance.hpp"

namespace sorto::editor::testing {

Current refreshed_demo() {
  Current session = demo_session();
  refresh_blocks(session);
  return session;
}

Current unchanging_demo() {
  Current session = demo_session();
  Phrase& motif = session.motifs[0].phrase;
  // resize(1) leaves exactly one note even if the motif had none, so notes[0] below always exists.
  motif.notes.resize(1);
  motif.notes[0].locked = true;
  refresh_blocks(session);
  return session;
}

EditorDriver::EditorDriver(float width, float height, float scale)
    : link_(std::make_shared<SessionLink>()), width_(width), height_(height), scale_(scale) {
  // The Editor is given the already-initialised link_ and host_, so it sees the same SessionLink
  // the tests read through link().
  editor_ = std::make_unique<Editor>(link_, host_, scale);
  // 48000 is the rate play_audio's 512-sample blocks assume; EXPECT keeps a failed preparation
  // from aborting the constructor.
  EXPECT_TRUE(engine_.prepare_player(48000).ok());
}

void EditorDriver::reopen() {
  // Resetting before constructing destroys the old editor first, so two editors never hold the
  // link at once; now_ and the window size carry over.
  editor_.reset();
  editor_ = std::make_unique<Editor>(link_, host_, scale_);
}

Current crowded_demo() {
  Current session = refreshed_demo();
  session.motifs.front().name = std::string(LONG_MOTIF_NAME);
  PerformanceSettings& performance = session.performance;
  performance.mode = RoleMode::CallResponse;
  for (VoiceProfile& voice : performance.voices) {
    voice.name = std::string(LONG_VOICE_NAME);
    voice.controller.enabled = true;
    curve_shape(voice.controller, CurveShape::Pulse);
  }
  // Indexing [1] needs the demo to have at least two voices.
  performance.voices[1].channel = 1;
  // The progression is built from the demo's own scale, because the scale is switched to
  // Pentatonic only on the next statement.
  session.harmony =
      default_progression(session.settings.root, session.settings.scale, session.settings.meter);
  session.settings.scale = Scale::Pentatonic;
  session.follow_host = true;
  refresh_blocks(session);
  return session;
}

void EditorDriver::use_file_operations(std::vector<DialogOutcome> answers) {
  // RecordingHost::operations returns this runner; until this is called it returns null.
  host_.runner =
      std::make_unique<OperationRunner>(link_, std::make_unique<ScriptedDialogs>(std::move(answers)));
}

void EditorDriver::finish_operation() {
  // Generous: a loaded machine may keep the worker waiting for a while.
  for (int i = 0; i < 6000 && link_->jobs.operation_busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  EXPECT_FALSE(link_->jobs.operation_busy());
  frame();
}

void EditorDriver::install(Current session) {
  ASSERT_TRUE(link_->store.commit_restored(std::move(session)).ok());
}

FrameOutput EditorDriver::frame() { return frame_after(0.05); }

FrameOutput EditorDriver::frame_after(double seconds) {
  now_ += seconds;
  // Sizes go to the editor in pixels: the default 1100 × 850 window at scale 2 becomes 2200 ×
  // 1700.
  return editor_->frame(width_ * scale_, height_ * scale_, now_);
}

std::pair<float, float> EditorDriver::centre_of(std::string_view label, std::size_t n) const {
  const auto item = items().find(label, n);
  EXPECT_TRUE(item.has_value()) << "no item \"" << label << "\" in the last frame";
  // (-1, -1) lies outside the window, so a click there after the non-fatal failure hits nothing
  // and the test goes on.
  if (!item) return {-1, -1};
  return {(item->box.left + item->box.right) / 2, (item->box.top + item->box.bottom) / 2};
}

bool EditorDriver::enabled(std::string_view label, std::size_t n) const {
  const auto item = items().find(label, n);
  EXPECT_TRUE(item.has_value()) << "no item \"" << label << "\" in the last frame";
  return item && item->enabled;
}

void EditorDriver::move_to(float x, float y) {
  editor_->push(InputEvent::pointer(x, y));
  frame();
}

void EditorDriver::click_at(float x, float y) {
  move_to(x, y);
  editor_->push(InputEvent::button_down(0));
  // Press and release go in separate frames, so the editor sees the button held for one frame
  // before it is let go.
  frame();
  editor_->push(InputEvent::button_up(0));
  frame();
  frame();  // the frame after the click shows its outcome
}

void EditorDriver::drag_file_over(std::string_view label) {
  const auto [x, y] = centre_of(label);
  editor_->push(InputEvent::drag_over(x, y));
  frame();
}

void EditorDriver::drop_file_on(std::string_view label, const std::string& path) {
  // The zone sees the file hover for a frame before the drop, as it would in a real drag.
  drag_file_over(label);
  const auto [x, y] = centre_of(label);
  editor_->push(InputEvent::drop(x, y, path));
  frame();
}

void EditorDriver::click(std::string_view label, std::size_t n) {
  const auto [x, y] = centre_of(label, n);
  click_at(x, y);
}

void EditorDriver::drag(float from_x, float from_y, float to_x, float to_y, int steps) {
  move_to(from_x, from_y);
  editor_->push(InputEvent::button_down(0));
  frame();
  // Step i moves the pointer to i/steps of the way: with 4 steps that is 25, 50, 75 and 100 %, so
  // the release happens exactly at the target. With steps ≤ 0 the pointer stays at the start.
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    move_to(from_x + (to_x - from_x) * t, from_y + (to_y - from_y) * t);
  }
  editor_->push(InputEvent::button_up(0));
  frame();
}

void EditorDriver::key(Key key, bool control, bool shift) {
  // The modifiers are set before the key goes down and cleared after it comes up, so the shortcut
  // sees Control and Shift held.
  editor_->push(InputEvent::modifiers(control, shift));
  editor_->push(InputEvent::key_down(key));
  frame();
  editor_->push(InputEvent::key_up(key));
  editor_->push(InputEvent::modifiers(false, false));
  frame();
}

void EditorDriver::type_into(std::string_view label, std::string_view text, std::size_t n) {
  const auto [x, y] = centre_of(label, n);
  editor_->push(InputEvent::modifiers(true, false));
  click_at(x, y);
  editor_->push(InputEvent::modifiers(false, false));
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = begin + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    editor_->push(InputEvent::typed(std::string(text.substr(begin, end - begin))));
    frame();
    begin = end;
  }
}

Picture EditorDriver::picture() {
  const FrameOutput output = frame();
  // The font atlas belongs to the editor's ImGui context. The caller's current context is saved
  // and restored, so it is left as it was.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(editor_->context());
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  Picture result = paint(*output.draw_data, pixels, width, height);
  ImGui::SetCurrentContext(previous);
  return result;
}

void EditorDriver::play_audio(int blocks, std::optional<double> host_tempo) {
  EventBatch batch;
  for (int b = 0; b < blocks; ++b) {
    begin_block(link_->playback, engine_);
    const BlockSettings settings = block_settings(link_->playback, host_tempo);
    // Each block runs begin_block, then 512 audio steps at that block's tempo and MIDI output,
    // then end_block.
    for (int i = 0; i < 512; ++i) engine_.audio_step(settings.tempo, settings.midi_output, batch);
    end_block(link_->playback, engine_);
  }
}

}  // namespace sorto::editor::testing
