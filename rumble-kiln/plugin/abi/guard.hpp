#pragma once
// The boundary guard between the host and the plug-in.
//
// No failure (a thrown exception: an internal assertion, bad_alloc, ...) may
// unwind into the host. Entries that do real work run inside guarded(),
// which turns any failure into a fixed result (running out of memory still
// ends the process); every other host entry is
// declared noexcept, so a failure escaping it ends the process at once
// (std::terminate) instead of crossing the boundary.
#include <cstdlib>
#include <new>
#include <utility>

namespace rumble_kiln::plugin::abi {

template <class Result, class Body>
Result guarded(Result on_failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    std::abort();  // out of memory ends the process, as everywhere else
  } catch (...) {
    return on_failure;
  }
}

}  // namespace rumble_kiln::plugin::abi
