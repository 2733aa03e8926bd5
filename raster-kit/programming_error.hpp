#pragma once
// The renderer's broken preconditions (wrong sizes, lengths, indices) are
// programming errors. The renderer runs on the plug-in editor's thread inside
// a host, so the checks stay on in release builds and throw rather than abort:
// the exception ends the editor thread, never the host process. Checks sit at
// frame, mesh, span and row boundaries, never per pixel.
#include <stdexcept>

namespace raster_kit {

class ProgrammingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws a ProgrammingError carrying `text` (e.g. "assertion failed: width > 0")
// unless `condition` holds.
inline void require(bool condition, const char* text) {
  if (!condition) [[unlikely]]
    throw ProgrammingError(text);
}

}  // namespace raster_kit
