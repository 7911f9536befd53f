#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sorto/session_json.hpp"

// Any bytes give a session or a message. Whatever decodes writes back to a document that
// decodes to the same session, and a loaded session always passes encoding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const sorto::Result<sorto::Current> decoded = sorto::decode_session(bytes);
  if (decoded.ok()) {
    const sorto::Result<sorto::Current> again =
        sorto::decode_session(sorto::write_session_document(*decoded));
    if (!again.ok() || !(*again == *decoded)) __builtin_trap();
  } else if (decoded.error().empty()) {
    __builtin_trap();
  }

  const sorto::Result<sorto::Current> loaded = sorto::load_session(bytes);
  if (loaded.ok()) {
    const sorto::Result<std::string> encoded = sorto::encode_session(*loaded);
    if (!encoded.ok()) __builtin_trap();
    const sorto::Result<sorto::Current> reloaded = sorto::load_session(*encoded);
    if (!reloaded.ok() || !(*reloaded == *loaded)) __builtin_trap();
  }
  return 0;
}
