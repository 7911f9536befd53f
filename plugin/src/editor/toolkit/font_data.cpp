#include "editor/toolkit/font_data.hpp"

// SORTO_FONT_FILE is the absolute path of the font, set by the build; the assembler copies its
// bytes into a read-only section between two labels.
#ifdef _WIN32
#define SORTO_READONLY_SECTION ".section .rdata,\"dr\"\n"
#define SORTO_HIDE(name) ""
#else
#define SORTO_READONLY_SECTION ".section .rodata\n"
#define SORTO_HIDE(name) ".hidden " name "\n"
#endif

__asm__(SORTO_READONLY_SECTION
        ".balign 16\n"
        ".global sorto_font_begin\n" SORTO_HIDE("sorto_font_begin")
        "sorto_font_begin:\n"
        ".incbin \"" SORTO_FONT_FILE "\"\n"
        ".global sorto_font_end\n" SORTO_HIDE("sorto_font_end")
        "sorto_font_end:\n"
        ".text\n");

extern "C" const unsigned char sorto_font_begin[];
extern "C" const unsigned char sorto_font_end[];

namespace sorto::editor {

std::span<const unsigned char> font_file() {
  return {sorto_font_begin, static_cast<std::size_t>(sorto_font_end - sorto_font_begin)};
}

}  // namespace sorto::editor
