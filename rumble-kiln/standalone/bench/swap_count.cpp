// Preloaded into the program by the window benchmark: counts the frames the
// window presents (each SDL_GL_SwapWindow) into a file of one 64-bit number
// named by RK_SWAP_COUNT_FILE, so the benchmark can read frames per second
// of any build of the program, old or new, from outside.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct SDL_Window;

namespace {

std::atomic<std::uint64_t> g_frames{0};

int counter_file() {
  static const int fd = [] {
    const char* path = std::getenv("RK_SWAP_COUNT_FILE");
    return path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const auto next = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  if (next != nullptr) next(window);
  const std::uint64_t frames = g_frames.fetch_add(1) + 1;
  if (const int fd = counter_file(); fd >= 0) (void)::pwrite(fd, &frames, sizeof frames, 0);
}
