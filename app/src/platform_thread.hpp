#pragma once

// The operating system's side of naming threads, so debuggers and profilers show what runs.
namespace sorto::platform {

// Names the calling thread; Linux keeps at most 15 bytes of the name.
void name_this_thread(const char* name);

}  // namespace sorto::platform
