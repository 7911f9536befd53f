// A host project's saved state, loaded as the plug-in loads it: the envelope, the editor state and
// the session field (decoded, migrated, validated and committed to the plug-in's session store, or
// kept as text), then saved, and the save loaded again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state_load_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!sorto::testing::check_state_load(text).empty()) __builtin_trap();
  return 0;
}
