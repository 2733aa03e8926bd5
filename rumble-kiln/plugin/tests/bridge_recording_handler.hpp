/*
 * Plays the host's side of the edit interface by turning each edit and restart into an EditMessage
 * in one log, the same type the bridge queues, so tests can compare the two directly. One mutex
 * guards both appending and copying the log, which lets a test thread read while another records.
 */
#pragma once
// A component handler that records every call, for the bridge and view tests.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "rumble-kiln/plugin/abi/vst3.hpp"
#include "rumble-kiln/plugin/bridge/host_bridge.hpp"

namespace rumble_kiln::plugin::test {

class RecordingComponentHandler final : public abi::IComponentHandler {
 public:
  abi::tresult queryInterface(const abi::TUID, void** obj) noexcept override {
    if (obj) *obj = nullptr;
    return abi::kNoInterface;
  }
  std::uint32_t addRef() noexcept override { return ++refs; }
  // Only counts: reaching zero deletes nothing, because the test owns the object.
  std::uint32_t release() noexcept override { return --refs; }
  abi::tresult beginEdit(abi::ParamID id) noexcept override { return record({bridge::EditKind::kBegin, id, 0.0}); }
  abi::tresult performEdit(abi::ParamID id, abi::ParamValue v) noexcept override {
    return record({bridge::EditKind::kPerform, id, v});
  }
  abi::tresult endEdit(abi::ParamID id) noexcept override { return record({bridge::EditKind::kEnd, id, 0.0}); }
  abi::tresult restartComponent(std::int32_t flags) noexcept override {
    // The flags travel in the id field, as in the bridge's own restart messages.
    return record({bridge::EditKind::kRestart, static_cast<std::uint32_t>(flags), 0.0});
  }

  // Returns a copy, so the caller can walk it without holding the lock.
  std::vector<bridge::EditMessage> calls() {
    std::lock_guard lock(mutex);
    return log;
  }

  std::atomic<std::uint32_t> refs{1};

 private:
  abi::tresult record(const bridge::EditMessage& m) {
    std::lock_guard lock(mutex);
    log.push_back(m);
    return abi::kResultOk;
  }
  std::mutex mutex;
  std::vector<bridge::EditMessage> log;
};

}  // namespace rumble_kiln::plugin::test
