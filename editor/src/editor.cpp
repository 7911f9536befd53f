#include "sorto/editor/editor.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "editor_state.hpp"
#include "frame.hpp"
#include "toolkit/font_data.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widget_context.hpp"

namespace sorto::editor {
namespace {

// Latin, Latin-1 (names such as "é" and "ß") and the few symbols the texts use.
constexpr std::array<ImWchar, 13> GLYPH_RANGES = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x2013, 0x2014,  // – —
    0x2026, 0x2026,  // …
    0x00B7, 0x00B7,  // ·
    0x266D, 0x266F,  // ♭ ♮ ♯
    0,
};

// Our keys are the indices into the toolkit's key table.
int key_index(Key key) { return static_cast<int>(key); }

const char* clipboard_get(void* user_data) { return static_cast<std::string*>(user_data)->c_str(); }
void clipboard_set(void* user_data, const char* text) { *static_cast<std::string*>(user_data) = text; }

// Every piece of the draw lists that reaches the screen, so an unchanged frame can skip painting.
std::uint64_t hash_draw_data(const ImDrawData& data) {
  // Eight bytes at a time: a frame's vertices run to megabytes.
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix_word = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
  };
  const auto mix = [&mix_word](const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      mix_word(word);
    }
    std::uint64_t tail = size;
    for (; i < size; ++i) tail = (tail << 8) | p[i];
    mix_word(tail);
  };
  mix(&data.DisplaySize, sizeof data.DisplaySize);
  mix(&data.FramebufferScale, sizeof data.FramebufferScale);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    mix(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& command : list.CmdBuffer) {
      mix(&command.ClipRect, sizeof command.ClipRect);
      mix(&command.TextureId, sizeof command.TextureId);
      mix(&command.VtxOffset, sizeof command.VtxOffset);
      mix(&command.IdxOffset, sizeof command.IdxOffset);
      mix(&command.ElemCount, sizeof command.ElemCount);
    }
  }
  return hash;
}

}  // namespace

Editor::Editor(std::shared_ptr<SessionLink> link, EditorHost& host, float scale)
    : link_(std::move(link)),
      host_(host),
      scale_(scale > 0 ? scale : 1),
      fonts_(std::make_unique<Fonts>()),
      state_(std::make_unique<EditorState>()),
      widgets_(std::make_unique<WidgetContext>()) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the editor keeps no files of its own
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.ConfigInputTextCursorBlink = false;  // a blinking caret would repaint an idle window
  io.GetClipboardTextFn = clipboard_get;
  io.SetClipboardTextFn = clipboard_set;
  io.ClipboardUserData = &clipboard_;
  io.UserData = widgets_.get();
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = -1;
  io.KeyMap[ImGuiKey_Tab] = key_index(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = key_index(Key::Left);
  io.KeyMap[ImGuiKey_RightArrow] = key_index(Key::Right);
  io.KeyMap[ImGuiKey_UpArrow] = key_index(Key::Up);
  io.KeyMap[ImGuiKey_DownArrow] = key_index(Key::Down);
  io.KeyMap[ImGuiKey_PageUp] = key_index(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = key_index(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = key_index(Key::Home);
  io.KeyMap[ImGuiKey_End] = key_index(Key::End);
  io.KeyMap[ImGuiKey_Insert] = key_index(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = key_index(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = key_index(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = key_index(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = key_index(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = key_index(Key::Escape);
  io.KeyMap[ImGuiKey_A] = key_index(Key::A);
  io.KeyMap[ImGuiKey_C] = key_index(Key::C);
  io.KeyMap[ImGuiKey_V] = key_index(Key::V);
  io.KeyMap[ImGuiKey_X] = key_index(Key::X);
  io.KeyMap[ImGuiKey_Y] = key_index(Key::Y);
  io.KeyMap[ImGuiKey_Z] = key_index(Key::Z);
  apply_base_look(ImGui::GetStyle());
  build_fonts();
  ImGui::SetCurrentContext(previous);
}

Editor::~Editor() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(context_);
  if (previous != context_) ImGui::SetCurrentContext(previous);
}

void Editor::set_scale(float scale) {
  if (!(scale > 0) || scale == scale_) return;
  scale_ = scale;
  fonts_dirty_ = true;
}

const ItemLog& Editor::items() const { return widgets_->items; }

bool Editor::accepts_drop_at(float x, float y) const { return widgets_->file_drop.kind_at(x, y).has_value(); }

bool Editor::take_fonts_changed() { return std::exchange(fonts_changed_, false); }

void Editor::push(const InputEvent& event) { pending_.push_back(event); }

// The fonts are baked at their size times the scale and drawn at 1 / scale, so that the layout
// stays in points while glyphs meet the screen's pixels one to one.
void Editor::build_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  const std::span<const unsigned char> file = font_file();
  for (std::size_t i = 0; i < TEXT_POINTS.size(); ++i) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes live in the module
    config.OversampleH = 2;
    config.OversampleV = 1;
    std::snprintf(config.Name, sizeof config.Name, "DejaVu Sans %.1f", static_cast<double>(TEXT_POINTS[i]));
    fonts_->by_size[i] =
        io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data()), static_cast<int>(file.size()),
                                       TEXT_POINTS[i] * scale_, &config, GLYPH_RANGES.data());
  }
  io.FontDefault = (*fonts_)[TextSize::Body];
  io.FontGlobalScale = 1.0f / scale_;
  io.Fonts->Build();
  fonts_dirty_ = false;
  fonts_changed_ = true;
}

// The toolkit sees only the state of buttons, keys and the pointer at each frame, so a press and
// its release queued together would vanish, and a click would land where the pointer went after
// it: a frame takes input up to the first event that undoes a change made earlier in the same
// frame, or moves the pointer after a button changed, and leaves the rest for the next one.
// A lost focus releases the held keys in a frame of its own, so it neither undoes input queued
// before it nor clears input queued after it; it leaves the pointer buttons alone, because a
// window that gets a press keeps the pointer until the release (a click that moves the focus
// into the window must still act).
void Editor::apply_input() {
  ImGuiIO& io = ImGui::GetIO();
  io.MouseWheel = 0;
  io.MouseWheelH = 0;
  std::array<bool, 5> button_changed{};
  std::array<bool, static_cast<std::size_t>(Key::Count)> key_changed{};
  std::size_t applied = 0;
  for (; applied < pending_.size(); ++applied) {
    const InputEvent& event = pending_[applied];
    const bool is_button = event.kind == InputKind::ButtonDown || event.kind == InputKind::ButtonUp;
    const bool is_key = event.kind == InputKind::KeyDown || event.kind == InputKind::KeyUp;
    if (event.kind == InputKind::FocusLost && applied > 0) break;
    if (is_button && event.button >= 0 && event.button < 5) {
      const auto button = static_cast<std::size_t>(event.button);
      if (std::exchange(button_changed[button], true)) break;
      if (event.kind == InputKind::ButtonDown && io.MouseDown[button]) {
        // Its release never came: the toolkit sees it now, and the press in the next frame.
        io.MouseDown[button] = false;
        break;
      }
    }
    const bool moves = event.kind == InputKind::PointerMove || event.kind == InputKind::PointerLeave;
    if (moves && std::find(button_changed.begin(), button_changed.end(), true) != button_changed.end()) break;
    if (is_key && event.key < Key::Count) {
      if (std::exchange(key_changed[static_cast<std::size_t>(event.key)], true)) break;
    }
    FileDrop& file_drop = widgets_->file_drop;
    if (event.kind == InputKind::Drop && file_drop.dropped) break;  // one drop a frame
    switch (event.kind) {
      case InputKind::PointerMove:
        io.MousePos = ImVec2(event.x, event.y);
        break;
      case InputKind::PointerLeave:
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        break;
      case InputKind::ButtonDown:
      case InputKind::ButtonUp:
        if (event.button >= 0 && event.button < 5)
          io.MouseDown[event.button] = event.kind == InputKind::ButtonDown;
        break;
      case InputKind::Wheel:
        io.MouseWheel += event.wheel_y;
        io.MouseWheelH += event.wheel_x;
        break;
      case InputKind::KeyDown:
      case InputKind::KeyUp:
        if (event.key < Key::Count) io.KeysDown[key_index(event.key)] = event.kind == InputKind::KeyDown;
        break;
      case InputKind::Modifiers:
        io.KeyCtrl = event.control;
        io.KeyShift = event.shift;
        io.KeyAlt = event.alt;
        io.KeySuper = event.super;
        break;
      case InputKind::Text:
        io.AddInputCharactersUTF8(event.text.c_str());
        break;
      case InputKind::FocusLost:
        std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
        io.AddFocusEvent(false);
        break;
      case InputKind::DragOver:
        file_drop.over = std::pair{event.x, event.y};
        break;
      case InputKind::DragLeave:
        file_drop.over.reset();
        break;
      case InputKind::Drop:
        file_drop.over.reset();
        file_drop.dropped = DroppedFile{event.x, event.y, event.text};
        break;
    }
    if (event.kind == InputKind::FocusLost) {
      ++applied;  // the toolkit clears its keys as the frame starts: later keys wait for the next
      break;
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(applied));
}

// The outcome of the drag file's write: its failure goes to the status line; the file is handed
// to the shell only while the press that asked for it still holds the button.
void Editor::collect_drag_file() {
  const bool held = ImGui::GetIO().MouseDown[ImGuiMouseButton_Left];
  if (!held) drag_file_.reset();
  if (!drag_writing_) return;
  std::optional<Result<std::string>> written = drag_writer_.take();
  if (!written) return;
  drag_writing_ = false;
  if (!written->ok()) {
    state_->set_error(written->error());
    return;
  }
  if (held && state_->drag_gesture) drag_file_ = std::move(*written).value();
}

FrameOutput Editor::frame(float width_pixels, float height_pixels, double now_seconds) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  if (fonts_dirty_) build_fonts();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(std::max(width_pixels, 1.0f) / scale_, std::max(height_pixels, 1.0f) / scale_);
  io.DisplayFramebufferScale = ImVec2(scale_, scale_);
  io.DeltaTime = last_time_ < 0 || now_seconds <= last_time_ ? 1.0f / 60.0f
                                                             : static_cast<float>(now_seconds - last_time_);
  last_time_ = now_seconds;
  apply_input();
  collect_drag_file();
  widgets_->items.clear();
  widgets_->file_drop.zones.clear();

  ImGui::NewFrame();
  FrameOutcome outcome = run_frame(*link_, *state_, *fonts_, host_.operations());
  ImGui::Render();
  if (outcome.session_changed) host_.announce_session_change();
  if (outcome.drag) {
    drag_writer_.start(std::move(outcome.drag->stem), std::move(outcome.drag->bytes));
    drag_writing_ = true;
  }

  FrameOutput output;
  output.draw_data = ImGui::GetDrawData();
  output.draw_hash = hash_draw_data(*output.draw_data);
  output.clear_color = PANEL_BACKGROUND;
  // A file being written is looked for again soon: the drag waits for it.
  output.next_frame_ms =
      drag_writing_ ? std::min(outcome.next_frame_ms, FRAME_MS_ACTIVE) : outcome.next_frame_ms;
  ImGui::SetCurrentContext(previous);
  return output;
}

}  // namespace sorto::editor
