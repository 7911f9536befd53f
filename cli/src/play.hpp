#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "command.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto::cli {

inline constexpr double DEFAULT_PLAY_RATE = 48000.0;
inline constexpr int PLAY_BLOCK_SAMPLES = 512;

namespace messages {
inline constexpr std::string_view PLAYBACK_RUNS_ON = "Playback did not stop at the end of the storyboard.";
}  // namespace messages

// One pass of the storyboard through the plug-in's own playback path (session link, clip
// mailbox, player, internal voices) at `sample_rate`, as a stereo 32-bit float WAV file.
Result<std::string> audition_wav(const Current& session, double sample_rate);

int run_play(const Arguments& args, Io& io);

}  // namespace sorto::cli
