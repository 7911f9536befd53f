#include <cstdint>

#include "gl_api.hpp"

namespace sorto::window {
namespace {

// Some drivers answer small values instead of null for a function they lack.
void (*lookup(const char* name))() {
  const PROC address = wglGetProcAddress(name);
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value >= -1 && value <= 3) return nullptr;
  return reinterpret_cast<void (*)()>(address);
}

}  // namespace

GlFunctions& gl_functions() {
  static GlFunctions functions;
  return functions;
}

bool load_gl_functions() {
  GlFunctions loaded;
  int missing = 0;
#define SORTO_GL_LOAD(type, name)                           \
  loaded.name = reinterpret_cast<type>(lookup("gl" #name)); \
  if (loaded.name == nullptr) ++missing;
  SORTO_GL_LOADED_FUNCTIONS(SORTO_GL_LOAD)
#undef SORTO_GL_LOAD
  // The renderer calls these two only on OpenGL 3.2 and 3.3 or later: they may be absent.
  if (loaded.BindSampler == nullptr) --missing;
  if (loaded.DrawElementsBaseVertex == nullptr) --missing;
  gl_functions() = loaded;
  return missing == 0;
}

}  // namespace sorto::window
