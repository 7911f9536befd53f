/*
 * Gives each lifecycle state the words used to report it; a value outside the enum gets an empty
 * string.
 */
#include "sorto/plugin/entry_guard.hpp"

namespace sorto {

const char* lifecycle_name(Lifecycle state) {
  switch (state) {
    case Lifecycle::Created:
      return "not initialized";
    case Lifecycle::Initialized:
      return "inactive";
    case Lifecycle::Active:
      return "active";
    case Lifecycle::Processing:
      return "processing";
  }
  return "";
}

}  // namespace sorto
