/*
 * Replaces a host's stream with a byte vector that the tests can inspect and alter. Writes append
 * to the end while reads advance a separate position, so a stream that was just written can be
 * read back from its start without a seek. The public fields are meant to be changed between
 * calls, and framed prepares a readable stream by putting a length in front of a payload.
 */
#pragma once
// An in-memory IBStream for the state tests, with knobs that make it behave
// like awkward hosts: reads and writes of at most `max_chunk` bytes, a failure
// once `fail_at` bytes have passed, a fixed result code for every read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "rumble-kiln/plugin/abi/vst3.hpp"

namespace rumble_kiln::plugin::test {

class MemoryStream final : public abi::IBStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}

  abi::tresult queryInterface(const abi::TUID, void** obj) noexcept override {
    if (obj) *obj = nullptr;
    return abi::kNoInterface;
  }
  // A constant, since the object belongs to the test's scope and is not freed through its count.
  std::uint32_t addRef() noexcept override { return 1; }
  std::uint32_t release() noexcept override { return 1; }

  abi::tresult read(void* buffer, std::int32_t num_bytes, std::int32_t* num_read) noexcept override {
    ++read_calls;
    // Takes the least of the request, the chunk limit and what is left. At the end this is 0,
    // which is reported as a read of no bytes with the usual result code. A test that shrinks the
    // bytes must keep the position within them, or the subtraction wraps.
    std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(num_bytes), max_chunk, bytes.size() - position});
    // Bytes before the limit are still delivered: with fail_at 100 and position 96, a read of 10
    // gives 4, and the next call fails.
    if (position + n > fail_at) n = fail_at > position ? fail_at - position : 0;
    if (n == 0 && fail_at <= position) {
      if (num_read) *num_read = 0;
      return abi::kInvalidArgument;
    }
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (num_read) *num_read = static_cast<std::int32_t>(n);
    return read_result;
  }
  abi::tresult write(void* buffer, std::int32_t num_bytes, std::int32_t* num_written) noexcept override {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(num_bytes), max_chunk);
    // Unlike a read, a write that would cross the limit stores nothing. The limit counts the bytes
    // already held: with 48 stored and fail_at 50, a write of 4 is refused whole.
    if (bytes.size() + n > fail_at) {
      if (num_written) *num_written = 0;
      return abi::kResultFalse;
    }
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    if (num_written) *num_written = static_cast<std::int32_t>(n);
    return abi::kResultOk;
  }
  // Not offered, so code tested with this stream has to work strictly from front to back.
  abi::tresult seek(std::int64_t, std::int32_t, std::int64_t*) noexcept override { return abi::kNotImplemented; }
  abi::tresult tell(std::int64_t*) noexcept override { return abi::kNotImplemented; }

  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
  std::size_t max_chunk = std::numeric_limits<std::size_t>::max();
  std::size_t fail_at = std::numeric_limits<std::size_t>::max();
  // Returned even when bytes were delivered, to imitate hosts that move data and still answer with
  // something other than success.
  abi::tresult read_result = abi::kResultOk;
  int read_calls = 0;
};

// A framed stream around a payload.
inline MemoryStream framed(const std::vector<std::uint8_t>& payload) {
  // The length goes in front as 4 bytes, lowest first, whatever the byte order of the machine.
  std::vector<std::uint8_t> bytes(4);
  const auto n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (8 * i));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return MemoryStream(std::move(bytes));
}

}  // namespace rumble_kiln::plugin::test
