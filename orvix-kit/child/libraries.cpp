/*
 * Opens the X client libraries with dlopen and fills tables of function pointers through dlsym. A
 * loader hands out a table only when every listed symbol was found; otherwise it closes the
 * handles it opened and gives null. The accessors at the end keep that outcome in function-local
 * statics, so a failed load is remembered as null and not tried again, and the pointers they
 * return stay valid until static destruction at exit.
 */
#include "orvix-kit/child/libraries.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orvix_kit::child {
namespace {

template <class Fn>
bool load_symbol(void* handle, const char* name, Fn& slot) {
  void* address = ::dlsym(handle, name);
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

std::unique_ptr<XcbLibrary> load_xcb() {
  void* handle = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto library = std::make_unique<XcbLibrary>();
  bool ok = true;
// The lookup stands left of && so that it runs even after an earlier miss; one missing name is
// enough to leave ok false.
#define ORVIX_LOAD(name) ok = load_symbol(handle, #name, library->name) && ok;
  ORVIX_XCB_FUNCTIONS(ORVIX_LOAD)
#undef ORVIX_LOAD
  if (!ok) {
    ::dlclose(handle);
    return nullptr;
  }
  // The handle is not kept: after a success nothing closes the library, so the pointers stay
  // callable.
  return library;
}

std::unique_ptr<XkbLibrary> load_xkb(const char* common_file, const char* x11_file) {
  void* common = ::dlopen(common_file, RTLD_NOW | RTLD_LOCAL);
  if (common == nullptr) return nullptr;
  void* x11 = ::dlopen(x11_file, RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) {
    ::dlclose(common);
    return nullptr;
  }
  auto library = std::make_unique<XkbLibrary>();
  bool ok = true;
#define ORVIX_LOAD_COMMON(name) ok = load_symbol(common, #name, library->name) && ok;
#define ORVIX_LOAD_X11(name) ok = load_symbol(x11, #name, library->name) && ok;
  ORVIX_XKB_FUNCTIONS(ORVIX_LOAD_COMMON)
  ORVIX_XKB_X11_FUNCTIONS(ORVIX_LOAD_X11)
#undef ORVIX_LOAD_COMMON
#undef ORVIX_LOAD_X11
  if (!ok) {
    ::dlclose(x11);
    ::dlclose(common);
    return nullptr;
  }
  return library;
}

}  // namespace

const char* xcb_connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "The X server lacks an extension the connection needs.";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "The X connection ran out of memory.";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "A request exceeded the X server's maximum request length.";
    case XCB_CONN_CLOSED_PARSE_ERR: return "The X display name could not be parsed.";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "The X display has no such screen.";
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return "Passing a file descriptor over the X connection failed.";
    default: return "The connection to the X server failed.";
  }
}

const XcbLibrary* xcb_library() {
  static const std::unique_ptr<XcbLibrary> library = load_xcb();
  return library.get();
}

const XkbLibrary* xkb_library_named(const char* common_file, const char* x11_file) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<XkbLibrary>> loaded;
  // Held across the load too, so two threads asking for the same pair cannot both open it.
  const std::lock_guard lock(mutex);
  auto key = std::make_pair(std::string(common_file), std::string(x11_file));
  auto found = loaded.find(key);
  // A null from load_xkb is stored like a table, so a repeated request for a missing pair opens
  // nothing. The table sits behind a unique_ptr, and later insertions do not move it.
  if (found == loaded.end()) found = loaded.emplace(std::move(key), load_xkb(common_file, x11_file)).first;
  return found->second.get();
}

const XkbLibrary* xkb_library() { return xkb_library_named("libxkbcommon.so.0", "libxkbcommon-x11.so.0"); }

}  // namespace orvix_kit::child
