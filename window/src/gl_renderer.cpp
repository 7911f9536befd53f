#include "gl_renderer.hpp"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdlib>

#include "gl_api.hpp"
#include "sorto/editor/editor.hpp"

namespace sorto::window {
namespace {

// The renderer keeps its state in the current toolkit context: each call works on the editor's.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

int gl_major_version() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version != nullptr ? std::atoi(version) : 0;
}

float channel(std::uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; }

}  // namespace

bool GlRenderer::start() {
  if (started_) return true;
  if (gl_major_version() < 3) return false;  // the renderer's shaders need GLSL 1.30
  const ContextScope scope(editor_.context());
  started_ = ImGui_ImplOpenGL3_Init("#version 130");
  if (started_) ImGui_ImplOpenGL3_CreateDeviceObjects();
  (void)editor_.take_fonts_changed();  // the device objects include the current atlas
  return started_;
}

void GlRenderer::stop() {
  if (!started_) return;
  const ContextScope scope(editor_.context());
  ImGui_ImplOpenGL3_Shutdown();
  started_ = false;
}

void GlRenderer::reload_fonts() {
  if (!started_) return;
  const ContextScope scope(editor_.context());
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

void GlRenderer::paint(const editor::FrameOutput& frame, std::uint32_t width, std::uint32_t height) {
  if (!started_) return;
  const ContextScope scope(editor_.context());
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  const std::uint32_t background = frame.clear_color;
  glClearColor(channel(background, 0), channel(background, 8), channel(background, 16), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The renderer takes a mutable pointer but only reads the draw lists.
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(frame.draw_data));
}

}  // namespace sorto::window
