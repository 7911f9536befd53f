#pragma once

#include <cmath>

#include "sorto/plugin/parameters.hpp"

namespace sorto::vst3 {

// VST3 hands parameter values as 0 to 1: the session revision's steps spread over that range.
inline double normalized_revision(double plain) { return plain / static_cast<double>(SESSION_REVISION_MAX); }
inline double plain_revision(double normalized) {
  const double clamped = std::fmin(std::fmax(normalized, 0.0), 1.0);
  return std::round(clamped * static_cast<double>(SESSION_REVISION_MAX));
}

}  // namespace sorto::vst3
