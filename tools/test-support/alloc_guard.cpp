#include "tools/test-support/alloc_guard.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RK_GUARD_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RK_GUARD_OFF 1
#endif
#endif

namespace {

struct Counters {
  bool armed = false;
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::size_t locks = 0;
};

Counters& counters() {
  thread_local Counters c;
  return c;
}

}  // namespace

namespace test_support {

#ifdef RK_GUARD_OFF
bool alloc_guard_active() { return false; }
#else
bool alloc_guard_active() { return true; }
#endif

AllocGuard::AllocGuard()
    : alloc_start_(counters().allocations),
      free_start_(counters().frees),
      lock_start_(counters().locks),
      was_armed_(counters().armed) {
  counters().armed = true;
}

AllocGuard::~AllocGuard() { counters().armed = was_armed_; }

std::size_t AllocGuard::allocations() const { return counters().allocations - alloc_start_; }
std::size_t AllocGuard::frees() const { return counters().frees - free_start_; }
std::size_t AllocGuard::locks() const { return counters().locks - lock_start_; }

}  // namespace test_support

#ifndef RK_GUARD_OFF

namespace {

void note_alloc() {
  Counters& c = counters();
  if (c.armed) ++c.allocations;
}

void note_free(void* p) {
  if (p == nullptr) return;
  Counters& c = counters();
  if (c.armed) ++c.frees;
}

void* checked_alloc(std::size_t size) {
  note_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* checked_aligned(std::size_t size, std::align_val_t align) {
  note_alloc();
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, a, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
  return p;
}

void release(void* p) {
  note_free(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return checked_alloc(n); }
void* operator new[](std::size_t n) { return checked_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return checked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return checked_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return checked_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return checked_aligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return checked_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return checked_aligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

// Lock counting: the test binary's definition takes the place of the C
// library's; the real function is found once through the dynamic linker.
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using Fn = int (*)(pthread_mutex_t*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  Counters& c = counters();
  if (c.armed) ++c.locks;
  return real(m);
}

#endif  // RK_GUARD_OFF
