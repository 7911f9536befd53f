#pragma once

#ifndef _WIN32

// OpenGL with every entry point declared, linked straight against the system's GL library, so
// the toolkit's renderer needs no loader of its own (and keeps no global function table).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#else

// On Windows opengl32.dll exports OpenGL 1.1 only; everything newer comes from the driver
// through wglGetProcAddress while a context is current. The toolkit's renderer calls those
// functions by their usual names, which the macros below route through one table per module.
#include <windows.h>
// clang-format off
#include <GL/gl.h>
#include <GL/glext.h>
// clang-format on

// The functions past OpenGL 1.1 that the renderer calls: (pointer type, name without "gl").
#define SORTO_GL_LOADED_FUNCTIONS(X)                           \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                       \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                         \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
  X(PFNGLBLENDEQUATIONPROC, BlendEquation)                     \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)     \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)             \
  X(PFNGLBUFFERDATAPROC, BufferData)                           \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                     \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
  X(PFNGLCREATESHADERPROC, CreateShader)                       \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                     \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
  X(PFNGLDELETESHADERPROC, DeleteShader)                       \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)           \
  X(PFNGLDETACHSHADERPROC, DetachShader)                       \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)   \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)             \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)             \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)               \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
  X(PFNGLGETSTRINGIPROC, GetStringi)                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)               \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)

namespace sorto::window {

struct GlFunctions {
#define SORTO_GL_MEMBER(type, name) type name = nullptr;
  SORTO_GL_LOADED_FUNCTIONS(SORTO_GL_MEMBER)
#undef SORTO_GL_MEMBER
};

// The loaded functions. The driver's pointers are the same for every context of one pixel
// format, and the editor's windows all use the same one.
GlFunctions& gl_functions();
// Loads the table with a context current; false when one of the functions is missing.
bool load_gl_functions();

}  // namespace sorto::window

#define glActiveTexture ::sorto::window::gl_functions().ActiveTexture
#define glAttachShader ::sorto::window::gl_functions().AttachShader
#define glBindBuffer ::sorto::window::gl_functions().BindBuffer
#define glBindSampler ::sorto::window::gl_functions().BindSampler
#define glBindVertexArray ::sorto::window::gl_functions().BindVertexArray
#define glBlendEquation ::sorto::window::gl_functions().BlendEquation
#define glBlendEquationSeparate ::sorto::window::gl_functions().BlendEquationSeparate
#define glBlendFuncSeparate ::sorto::window::gl_functions().BlendFuncSeparate
#define glBufferData ::sorto::window::gl_functions().BufferData
#define glBufferSubData ::sorto::window::gl_functions().BufferSubData
#define glCompileShader ::sorto::window::gl_functions().CompileShader
#define glCreateProgram ::sorto::window::gl_functions().CreateProgram
#define glCreateShader ::sorto::window::gl_functions().CreateShader
#define glDeleteBuffers ::sorto::window::gl_functions().DeleteBuffers
#define glDeleteProgram ::sorto::window::gl_functions().DeleteProgram
#define glDeleteShader ::sorto::window::gl_functions().DeleteShader
#define glDeleteVertexArrays ::sorto::window::gl_functions().DeleteVertexArrays
#define glDetachShader ::sorto::window::gl_functions().DetachShader
#define glDrawElementsBaseVertex ::sorto::window::gl_functions().DrawElementsBaseVertex
#define glEnableVertexAttribArray ::sorto::window::gl_functions().EnableVertexAttribArray
#define glGenBuffers ::sorto::window::gl_functions().GenBuffers
#define glGenVertexArrays ::sorto::window::gl_functions().GenVertexArrays
#define glGetAttribLocation ::sorto::window::gl_functions().GetAttribLocation
#define glGetProgramInfoLog ::sorto::window::gl_functions().GetProgramInfoLog
#define glGetProgramiv ::sorto::window::gl_functions().GetProgramiv
#define glGetShaderInfoLog ::sorto::window::gl_functions().GetShaderInfoLog
#define glGetShaderiv ::sorto::window::gl_functions().GetShaderiv
#define glGetStringi ::sorto::window::gl_functions().GetStringi
#define glGetUniformLocation ::sorto::window::gl_functions().GetUniformLocation
#define glLinkProgram ::sorto::window::gl_functions().LinkProgram
#define glShaderSource ::sorto::window::gl_functions().ShaderSource
#define glUniform1i ::sorto::window::gl_functions().Uniform1i
#define glUniformMatrix4fv ::sorto::window::gl_functions().UniformMatrix4fv
#define glUseProgram ::sorto::window::gl_functions().UseProgram
#define glVertexAttribPointer ::sorto::window::gl_functions().VertexAttribPointer

#endif
