#pragma once

// OpenGL with every entry point declared, linked straight against the system's GL library, so
// the toolkit's renderer needs no loader of its own (and keeps no global function table).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
