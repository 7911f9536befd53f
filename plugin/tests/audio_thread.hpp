#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "test_host.hpp"

namespace sorto::testing {

// The host's audio thread: process calls of 256 samples until it goes.
class AudioThread {
 public:
  explicit AudioThread(const clap::Plugin* plugin)
      : thread_([this, plugin] {
          Blocks blocks;
          while (!stop_.load()) {
            blocks.run(plugin, 256, Transport{});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

 private:
  // Declared before thread_, so it is constructed before the thread's lambda first reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sorto::testing
