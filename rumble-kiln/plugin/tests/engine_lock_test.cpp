/*
 * Checks that an exception unwinding through a PoisonGuard marks its PoisonMutex as poisoned,
 * while a normal release does not, and that a poisoned mutex still locks for one holder at a time.
 */
#include "rumble-kiln/plugin/processor/engine_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace rumble_kiln::plugin {
namespace {

TEST(EngineLock, a_failure_unwinding_through_the_holder_poisons_it) {
  PoisonMutex mutex;
  {
    PoisonGuard guard(mutex, PoisonGuard::Mode::kWait);
    EXPECT_TRUE(guard.owns());
  }
  EXPECT_FALSE(mutex.poisoned());
  try {
    PoisonGuard guard(mutex, PoisonGuard::Mode::kWait);
    throw std::runtime_error("assertion failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.poisoned());
  PoisonGuard again(mutex, PoisonGuard::Mode::kTry);  // released, usable
  EXPECT_TRUE(again.owns());
  EXPECT_TRUE(again.poisoned());
  // The guard above still holds the mutex, so this try must fail.
  PoisonGuard busy(mutex, PoisonGuard::Mode::kTry);
  EXPECT_FALSE(busy.owns());
}

}  // namespace
}  // namespace rumble_kiln::plugin
