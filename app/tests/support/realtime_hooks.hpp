#pragma once

#include <cstddef>

// The platform's side of the counters (realtime_hooks_glibc.cpp, realtime_hooks_mingw.cpp): the
// audio flag of the calling thread, the allocator underneath that counts nothing, and the
// interposed C allocation, lock and wait functions, which report through count_*.
namespace sorto::realtime::hooks {

bool on_flagged_thread();
void flag_thread(bool on);

void* raw_allocate(std::size_t size);
void* raw_allocate_aligned(std::size_t size, std::size_t alignment);
void raw_free(void* pointer);
void raw_free_aligned(void* pointer);

void count_allocation();
void count_free();
void count_lock();

}  // namespace sorto::realtime::hooks
