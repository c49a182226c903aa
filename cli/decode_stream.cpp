#include "cli/decode_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "decode/beacon_scanner.h"
#include "decode/payload_decoder.h"

namespace brx1 {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kFlushAt = 1 << 20;

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string DecodeStream(int inputFd, const std::string& inputName, int outputFd,
                         const std::string& outputName, const RecordWriter& writer) {
  BeaconScanner scanner;
  std::vector<char> buffer(kReadChunk + 8);
  std::size_t kept = 0;  // bytes of an unfinished character carried over from the last read
  std::string out;
  out.reserve(kFlushAt + 4096);
  writer.appendHeader(out);
  std::uint64_t frameNumber = 0;
  int writeError = 0;
  auto sink = [&](std::string_view payload, std::string_view timeStamp) {
    const DecodedPayload decoded = DecodePayload(payload);
    writer.appendFrame(out, {.number = ++frameNumber,
                             .timeStamp = timeStamp,
                             .payload = payload,
                             .raw = decoded.raw,
                             .valid = decoded.valid});
    if (out.size() >= kFlushAt) {
      if (writeError == 0 && !WriteAll(outputFd, out)) writeError = errno;
      out.clear();
    }
  };
  for (;;) {
    const ssize_t got = ::read(inputFd, buffer.data() + kept, buffer.size() - kept);
    if (got < 0) {
      if (errno == EINTR) continue;
      return "cannot read '" + inputName + "': " + std::strerror(errno);
    }
    const bool atEnd = got == 0;
    const std::size_t available = kept + static_cast<std::size_t>(got);
    const std::size_t used = scanner.scan({buffer.data(), available}, atEnd, sink);
    kept = available - used;
    std::memmove(buffer.data(), buffer.data() + used, kept);
    if (atEnd) break;
  }
  if (writeError == 0 && !WriteAll(outputFd, out)) writeError = errno;
  if (writeError != 0) return "cannot write " + outputName + ": " + std::strerror(writeError);
  return {};
}

}  // namespace brx1
