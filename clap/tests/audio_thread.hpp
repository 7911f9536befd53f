#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "test_host.hpp"

namespace sorto::testing {

// The host's audio thread: process calls of 256 samples until it goes, a little faster than
// 48 kHz, or at its pace when `real_time` (for measurements of playback).
class AudioThread {
 public:
  explicit AudioThread(const clap::Plugin* plugin, bool real_time = false)
      : thread_([this, plugin, real_time] {
          constexpr auto BLOCK = std::chrono::microseconds(256 * 1000000 / 48000);
          Blocks blocks;
          auto next = std::chrono::steady_clock::now();
          while (!stop_.load()) {
            blocks.run(plugin, 256, Transport{});
            if (real_time) {
              std::this_thread::sleep_until(next += BLOCK);
            } else {
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
          }
        }) {}
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sorto::testing
