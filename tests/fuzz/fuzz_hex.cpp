// HexToLong on arbitrary text against the plain restatement of its rules.
#include <cstdint>
#include <string_view>

#include "decode/payload_decoder.h"
#include "fuzz_check.h"
#include "reference_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(brx1::HexToLong(text) == brx1::reference::HexToLong(text));
  return 0;
}
