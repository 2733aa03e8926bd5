/*
 * Drives plug-in editors from the host's side, in X11 parent windows or on an in-memory frame
 * surface, and has small commands that capture, close and search X windows. run_editor_mode loads
 * the module, creates instances and views, attaches them, feeds input, waits in settled_pictures
 * until the pictures stop changing, then prints and saves them. On the surface, frames and input
 * pass through the SurfaceHost callbacks, with a mutex around the last frame; under X11, input
 * goes out through XTEST and pictures are read back from the parent windows. Teardown order
 * matters: views, then instances, then the factory, then the module.
 */
#include "tools/plugin-host/editor_mode.hpp"

#include <dirent.h>
#include <png.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/plugin-host/host.hpp"

namespace plugin_host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The frame-surface records as the host writes them (C layout).
struct SurfaceEvent {
  // read_events below fills in kind, x and y and leaves the other fields zero.
  std::uint32_t kind, value, modifiers, key;
  float x, y;
};
// attach hands the address of this table to the view in place of a window. user_data is passed
// back as the first argument of each callback, so the table and the object behind it must outlive
// the attachment.
struct SurfaceDescriptor {
  std::uint32_t version, size;
  void* user_data;
  void (*present)(void*, const std::uint32_t*, std::uint32_t, std::uint32_t);
  std::uint32_t (*read_events)(void*, void*, std::uint32_t);
  std::uint8_t (*wait_events)(void*, std::uint32_t);
  void (*set_cursor)(void*, std::uint32_t);
};
// Six 4-byte fields make 24 bytes; two 4-byte fields and five 8-byte pointers make 48. A changed
// field or a 32-bit build stops here instead of shifting fields between the two sides.
static_assert(sizeof(SurfaceEvent) == 24 && sizeof(SurfaceDescriptor) == 48);

// A picture: width × height pixels as R, G, B bytes.
struct Picture {
  std::uint32_t width = 0, height = 0;
  // Rows follow each other without padding, so pixel (x, y) starts at (y * width + x) * 3. An
  // empty vector stands for "no picture".
  std::vector<std::uint8_t> rgb;
  // Compares the size and then the bytes; settled_pictures uses it to tell whether anything
  // changed between two looks.
  friend bool operator==(const Picture&, const Picture&) = default;
};

// The image record starts zeroed, as libpng requires, and a row stride of 0 tells libpng that the
// rows are packed. Gives false when the file cannot be written.
bool write_png(const std::string& path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// The editor's side of one instance on the frame surface: the last
// presented frame and input the host feeds to it. Callbacks come from the
// editor thread; the host thread reads under the mutex.
struct SurfaceHost {
  SurfaceDescriptor descriptor{};
  std::mutex mutex;
  // last and presents change together under the mutex, so a reader takes the same lock.
  Picture last;
  std::uint64_t presents = 0;
  // Set by the host thread before attaching, counted down in read_events and polled by the host
  // thread to learn when the input has been used up; atomic because the mutex does not cover it.
  std::atomic<int> input_left{0};
  int step = 0;

  // The descriptor stores this object's own address, so a SurfaceHost must stay where it was
  // built; Editor therefore holds it through a unique_ptr.
  SurfaceHost() {
    descriptor.version = 1;
    descriptor.size = sizeof descriptor;
    descriptor.user_data = this;
    // Copies the frame while holding the lock and keeps no pointer to the caller's pixels. The
    // leading + turns the captureless lambda into the plain function pointer the record needs.
    descriptor.present = +[](void* self, const std::uint32_t* pixels, std::uint32_t w, std::uint32_t h) {
      auto& host = *static_cast<SurfaceHost*>(self);
      std::lock_guard lock(host.mutex);
      host.last.width = w;
      host.last.height = h;
      host.last.rgb.resize(std::size_t{w} * h * 3);
      for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // The top byte is dropped: 0xff102030 becomes red 0x30, green 0x20, blue 0x10.
        const std::uint32_t p = pixels[i];  // byte 0 red
        host.last.rgb[i * 3] = static_cast<std::uint8_t>(p);
        host.last.rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        host.last.rgb[i * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
      }
      ++host.presents;
    };
    // Hands out at most one event per call, whatever the capacity, so the movement is spread over
    // many reads instead of arriving at once. With no room for an event none is used up.
    descriptor.read_events = +[](void* self, void* out, std::uint32_t capacity) -> std::uint32_t {
      auto& host = *static_cast<SurfaceHost*>(self);
      if (capacity == 0 || host.input_left.load() <= 0) return 0;
      host.input_left.fetch_sub(1);
      // The pointer wanders over the rack, then leaves.
      SurfaceEvent event{};
      ++host.step;
      // The counter has already gone down, so 0 marks the last event: three input frames give the
      // kinds 1, 1, 4.
      event.kind = host.input_left.load() == 0 ? 4u : 1u;
      // The first step gives (107, 133); x stays within 100 to 999 and y within 120 to 619.
      event.x = static_cast<float>(100 + (host.step * 7) % 900);
      event.y = static_cast<float>(120 + (host.step * 13) % 500);
      std::memcpy(out, &event, sizeof event);
      return 1;
    };
    // Sleeps for the whole timeout and reports no event, so input is found by read_events and not
    // by a wake-up from here.
    descriptor.wait_events = +[](void*, std::uint32_t ms) -> std::uint8_t {
      std::this_thread::sleep_for(milliseconds(ms));
      return 0;
    };
    descriptor.set_cursor = +[](void*, std::uint32_t) {};
  }
  std::uint64_t present_count() {
    std::lock_guard lock(mutex);
    return presents;
  }
  // Gives a copy, so the caller can compare or save it without holding up the presenting thread.
  Picture picture() {
    std::lock_guard lock(mutex);
    return last;
  }
};

// A growable in-memory stream for the program data.
class MemoryStream final : public wire::IStream {
 public:
  std::vector<std::uint8_t> bytes;
  // Stays between 0 and bytes.size(): read stops at the end, write grows the buffer first and seek
  // refuses anything outside. read relies on this when it subtracts pos from the size.
  std::size_t pos = 0;
  wire::Result query(const char*, void** obj) override {
    *obj = nullptr;
    return wire::kNoIface;
  }
  // No references are counted: the stream lives on load_voice's stack and must not be used after
  // that function returns.
  std::uint32_t add_ref() override { return 1; }
  std::uint32_t release() override { return 1; }
  wire::Result read(void* buffer, std::int32_t n, std::int32_t* done) override {
    // Clamped to what is left, so a read at the end, or a negative n, succeeds with 0 bytes; the
    // end shows in done and not in the result.
    const std::size_t count = std::min<std::size_t>(n < 0 ? 0 : static_cast<std::size_t>(n), bytes.size() - pos);
    std::memcpy(buffer, bytes.data() + pos, count);
    pos += count;
    if (done) *done = static_cast<std::int32_t>(count);
    return wire::kOk;
  }
  wire::Result write(void* buffer, std::int32_t n, std::int32_t* done) override {
    if (n < 0) return wire::kInvalidArg;
    // Overwrites from pos and grows only when needed: with 10 bytes and pos 8, writing 4 gives 12
    // bytes and pos 12. Bytes beyond the written part are kept.
    if (bytes.size() < pos + static_cast<std::size_t>(n)) bytes.resize(pos + static_cast<std::size_t>(n));
    std::memcpy(bytes.data() + pos, buffer, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    if (done) *done = n;
    return wire::kOk;
  }
  wire::Result seek(std::int64_t to, std::int32_t mode, std::int64_t* result) override {
    // Mode 0 counts from the start, 1 from the current position, and any other value from the end.
    const std::int64_t base = mode == 0   ? 0
                              : mode == 1 ? static_cast<std::int64_t>(pos)
                                          : static_cast<std::int64_t>(bytes.size());
    const std::int64_t p = base + to;
    if (p < 0 || p > static_cast<std::int64_t>(bytes.size())) return wire::kInvalidArg;
    pos = static_cast<std::size_t>(p);
    if (result) *result = p;
    return wire::kOk;
  }
  wire::Result tell(std::int64_t* p) override {
    if (p) *p = static_cast<std::int64_t>(pos);
    return wire::kOk;
  }
};

// Loads factory voice `index` of the component's voice list into it.
bool load_voice(Instance& instance, int index) {
  void* found = nullptr;
  if (instance.component->query(wire::raw(wire::kProgramListData), &found) != wire::kOk || found == nullptr) {
    return false;
  }
  auto* programs = static_cast<wire::IProgramData*>(found);
  MemoryStream stream;
  // The stream is filled here and then read twice, by the component and by the controller.
  const bool read = programs->program_data(0, index, &stream) == wire::kOk;
  // Released before the result is looked at, so the reference from query is given back on failure
  // too.
  programs->release();
  if (!read) return false;
  // Writing left the position at the end; without this rewind set_state would read nothing. The
  // same holds for the second rewind, after the component has read the data.
  stream.pos = 0;
  if (instance.component->set_state(&stream) != wire::kOk) return false;
  stream.pos = 0;
  // The controller's answer is not looked at: the voice counts as loaded once the component has
  // taken it.
  instance.controller->set_component_state(&stream);
  return true;
}

// Threads of this process whose name marks an editor thread.
int editor_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps only 15 characters of a thread name, and "rumble-kiln-edi" is exactly 15, so a
    // longer name is matched by its cut form. A thread that ends during the listing gives an empty
    // name and is not counted.
    if (name.rfind("rumble-kiln-edi", 0) == 0 || name.rfind("rk-editor", 0) == 0) ++count;
  }
  return count;
}

// The editor threads once ended ones are gone: a joined thread's task entry
// can outlive the join for a moment, until the kernel has reaped it.
int settled_editor_threads() {
  int threads = editor_threads();
  // Returns at once when the count is 0, else looks again every 10 ms for up to 2 s, so a thread
  // that really stays costs the full wait and is then reported.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
       threads != 0 && std::chrono::steady_clock::now() < until; threads = editor_threads()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return threads;
}

// Listing the directory needs a descriptor of its own, which is counted as well. The number is
// therefore meant for comparison with another call, where the extra one cancels out.
int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// One connection to the X server. open must have succeeded before the other methods are used,
// since they rely on c and screen.
struct X11 {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;

  bool open() {
    c = xcb_connect(nullptr, nullptr);
    // xcb_connect gives a connection object even on failure, so the error is asked for separately
    // and the destructor still disconnects.
    if (xcb_connection_has_error(c)) return false;
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen != nullptr;
  }
  ~X11() {
    if (c) xcb_disconnect(c);
  }
  // The black background matters: drawn takes an all-black picture to mean that the editor has not
  // painted yet. The window is not destroyed explicitly and goes when the connection closes.
  std::uint32_t parent_window(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
    const xcb_window_t id = xcb_generate_id(c);
    // The server reads these values in the order of the mask bits, background pixel before event
    // mask, so the two lists must change together.
    const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
  }
  void drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
  }
  // Gives -1 when the query fails, for instance because the window is gone; callers compare with 0
  // and treat that as "no child".
  int children(std::uint32_t window) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr) return -1;
    const int n = xcb_query_tree_children_length(tree);
    std::free(tree);
    return n;
  }
  // Gives nothing when the server refuses the request, as it does for an unmapped window or an
  // area reaching beyond the window.
  std::optional<Picture> capture(std::uint32_t window, std::uint32_t w, std::uint32_t h) {
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(w),
                                          static_cast<std::uint16_t>(h), ~0u),
                            nullptr);
    if (image == nullptr) return std::nullopt;
    Picture p;
    p.width = w;
    p.height = h;
    p.rgb.resize(std::size_t{w} * h * 3);
    const std::uint8_t* data = xcb_get_image_data(image);
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image));
    // The loop below reads four bytes per pixel; a server with a smaller pixel format delivers
    // less and is refused here.
    if (length < std::size_t{w} * h * 4) {
      std::free(image);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {  // B, G, R, X on a little-endian 24-bit server
      p.rgb[i * 3] = data[i * 4 + 2];
      p.rgb[i * 3 + 1] = data[i * 4 + 1];
      p.rgb[i * 3 + 2] = data[i * 4];
    }
    std::free(image);
    return p;
  }
  // Presses and releases the key that gives `keysym` without modifiers.
  bool type_keysym(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    // Both ends belong to the range: key codes 8 to 255 make 248 rows.
    const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    if (map == nullptr) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    std::optional<std::uint8_t> code;
    for (int k = 0; k < count && !code; ++k) {
      // Each row holds keysyms_per_keycode entries, and the first is the key without modifiers. On
      // a layout where "A" needs Shift it is not found, and the method gives false without sending
      // anything.
      if (syms[k * map->keysyms_per_keycode] == keysym) code = static_cast<std::uint8_t>(first + k);
    }
    // syms points into this reply, so it can be freed only once the search is over.
    std::free(map);
    if (!code) return false;
    xcb_test_fake_input(c, XCB_KEY_PRESS, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    return true;
  }
  // A fake button press lands wherever the pointer is, so the pointer moves first. Coordinates are
  // those of the root window, not of the editor.
  void click(std::int16_t x, std::int16_t y) {
    move_pointer(x, y);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
  }
  void resize(std::uint32_t window, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t size[] = {w, h};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
  }
  void set_mapped(std::uint32_t window, bool mapped) {
    if (mapped) {
      xcb_map_window(c, window);
    } else {
      xcb_unmap_window(c, window);
    }
    // Waiting for the answer to a harmless request shows that the server has handled the map or
    // unmap before it, so a following measurement starts in the new state.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
  }
  void move_pointer(std::int16_t x, std::int16_t y) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, x, y, 0);
    xcb_flush(c);
  }
};

// One plug-in instance with its view and the place it draws to. Under X11, parent and x describe
// its window and surface is null; on the frame surface, parent stays 0. The view is a raw pointer
// that run_editor_mode must release before the instance is destroyed.
struct Editor {
  std::optional<Instance> instance;
  wire::IView* view = nullptr;
  std::uint32_t width = 0, height = 0;
  std::int16_t x = 0, y = 0;
  std::uint32_t parent = 0;
  std::unique_ptr<SurfaceHost> surface;
};

// The view takes one pointer whose meaning depends on the type string: for X11 the window number
// itself is packed into it, for the surface it is the descriptor's address.
bool attach(Editor& e, bool x11) {
  const wire::Result r = x11 ? e.view->attached(reinterpret_cast<void*>(std::uintptr_t{e.parent}), "X11EmbedWindowID")
                             : e.view->attached(&e.surface->descriptor, "VelmoraFrameSurface");
  return r == wire::kOk;
}

// Whether any pixel is not black (a window the editor has not drawn into
// yet reads black).
bool drawn(const Picture& p) {
  for (const std::uint8_t byte : p.rgb) {
    if (byte != 0) return true;
  }
  return false;
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Sanitizer builds run several times slower, and a frame that first needs
// new glyphs in the atlas can stall for longer than any change seen before.
constexpr milliseconds kQuietSpell{2000};
#else
constexpr milliseconds kQuietSpell{400};
#endif

// Waits until every editor's picture stays the same for a quiet spell, and
// has something drawn in it (an editor still building its first frame leaves
// its window black; beside a busy build that took more than 8 s) or has been
// black until the limit. The spell is kQuietSpell, or
// as long as the slowest change seen so far took to arrive: on a loaded
// machine one frame can take longer than that, and a picture that merely
// waits for the next frame must not count as settled. Given the pictures
// from before an action, a spell counts only once some picture differs from
// them: on a loaded machine the answer to a click or a key may not have
// begun to be drawn within a spell.
std::vector<Picture> settled_pictures(std::vector<Editor>& editors, X11* x, const Clock::time_point limit,
                                      const std::vector<Picture>* from = nullptr) {
  std::vector<Picture> previous(editors.size());
  auto take = [&](std::size_t i) -> Picture {
    Editor& e = editors[i];
    if (x != nullptr) {
      x->drain();
      // A failed capture becomes an empty picture, which counts as pending below, so a window that
      // cannot be read is tried again until the limit.
      return x->capture(e.parent, e.width, e.height).value_or(Picture{});
    }
    return e.surface->picture();
  };
  bool answered = from == nullptr;
  for (std::size_t i = 0; i < editors.size(); ++i) {
    previous[i] = take(i);
    // The earlier pictures are matched by index, so from must hold one for each editor. A change
    // in a single editor is enough to count as the answer.
    if (!answered && !(previous[i] == (*from)[i])) answered = true;
  }
  const auto black_enough = limit;
  Clock::duration quiet_needed = kQuietSpell;
  auto last_change = Clock::now();
  while (Clock::now() < limit) {
    std::this_thread::sleep_for(milliseconds(100));
    bool changed = false, pending = false;
    for (std::size_t i = 0; i < editors.size(); ++i) {
      Picture now = take(i);
      // An empty or still black picture keeps the wait going even when nothing changes; otherwise
      // a window before its first frame would pass as settled.
      if (now.rgb.empty() || (!drawn(now) && Clock::now() < black_enough)) pending = true;
      if (!(now == previous[i])) changed = true;
      if (!answered && !(now == (*from)[i])) answered = true;
      previous[i] = std::move(now);
    }
    const auto at = Clock::now();
    if (changed) {
      // The needed quiet only grows: after a change that came 900 ms behind the last one, a 400 ms
      // spell is no longer enough and 900 ms are asked for.
      quiet_needed = std::max(quiet_needed, at - last_change);
      last_change = at;
    } else if (!pending && answered && at - last_change >= quiet_needed) {
      break;
    }
  }
  // At the limit the latest pictures are returned just as settled ones are; the caller is not told
  // which case it was.
  return previous;
}

double thread_cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A 55 Hz sine through the effect in 256-frame blocks at the pace of a
// 48 kHz device, on a thread of its own, until stopped; its own CPU time is
// kept so that the editor's can be told from it.
class SignalThread {
 public:
  // The order is setup, active, processing, and only then the thread, so process is not called on
  // an effect that is still being prepared.
  explicit SignalThread(Instance& instance) : instance_(instance) {
    wire::Setup setup{0, 0, 256, 48000.0};
    instance_.processor->setup(&setup);
    instance_.component->set_active(1);
    instance_.processor->set_processing(1);
    thread_ = std::thread([this] { run(); });
  }
  ~SignalThread() {
    // The thread is joined before processing is switched off, so no block is in flight during
    // shutdown; the two switches are then undone in reverse order.
    stop_ = true;
    thread_.join();
    instance_.processor->set_processing(0);
    instance_.component->set_active(0);
  }
  double cpu_seconds() const { return cpu_.load(); }

 private:
  void run() {
    SineBlock sine(256);
    auto next = Clock::now();
    while (!stop_) {
      sine.fill();
      instance_.processor->process(&sine.block);
      // This clock measures the thread that asks, so the value has to be taken here and published
      // for editor_cpu_share to read.
      cpu_ = thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
      // 256 frames at 48000 Hz last 5333 microseconds. Deadlines are counted from the previous
      // deadline, not from now, so the time spent in process does not slow the pace.
      next += std::chrono::microseconds(5333);
      std::this_thread::sleep_until(next);
    }
  }
  Instance& instance_;
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0.0};
  std::thread thread_;
};

// The share of a core the process spent over `seconds`, leaving out the
// calling thread and the signal thread: the editor's threads (its loop and
// the renderer's workers).
double editor_cpu_share(const SignalThread& signal, double seconds) {
  const double process0 = thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double self0 = thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  const double signal0 = signal.cpu_seconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // For example, 2.0 s for the process less 0.1 s for this thread and 0.4 s for the signal leaves
  // 1.5 s; over 10 s of wall time that is 15 %. Several busy threads can bring it above 100 %.
  const double spent = (thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0) -
                       (thread_cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - self0) - (signal.cpu_seconds() - signal0);
  // The signal thread publishes its time once per block, so the difference can fall slightly below
  // zero; it is then shown as 0. The measured wall time is used because a sleep may last longer
  // than asked.
  return 100.0 * std::max(0.0, spent) / wall;
}

}  // namespace

namespace {

// Base 0 accepts both decimal and 0x notation, so 42 and 0x2a name the same window. Text that is
// no number gives 0.
std::uint32_t window_id(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

// The 0 asks the server to create the atom when no client has used the name yet, so XCB_ATOM_NONE
// here means that the request itself failed.
xcb_atom_t intern(X11& x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

// What a window shows now, at its whole size; none when it is gone or
// unmapped.
std::optional<Picture> window_picture(X11& x, std::uint32_t id) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, id), nullptr);
  if (geometry == nullptr) return std::nullopt;
  const std::uint32_t w = geometry->width, h = geometry->height;
  std::free(geometry);
  return x.capture(id, w, h);
}

// Parses "X,Y,W,H".
std::optional<std::array<std::uint32_t, 4>> parse_rectangle(const char* text) {
  std::array<std::uint32_t, 4> r{};
  char tail = 0;
  // The extra %c catches trailing text: "1,2,3,4" fills four fields, "1,2,3,4x" fills five and
  // "1,2,3" three, and only four is accepted.
  if (std::sscanf(text, "%u,%u,%u,%u%c", &r[0], &r[1], &r[2], &r[3], &tail) != 4) return std::nullopt;
  return r;
}

}  // namespace

// Saves a window as a PNG and prints how much of it is not black, plus a digest for an optional
// region. A malformed region gives 2 before anything is captured; a region outside the picture
// gives 1, after the PNG has been written.
int run_window_shot(const char* window, const char* path, const char* region) {
  X11 x;
  if (!x.open()) {
    std::fprintf(stderr, "rk-plugin-host: cannot open the X display\n");
    return 1;
  }
  const auto rectangle = region != nullptr ? parse_rectangle(region) : std::nullopt;
  if (region != nullptr && !rectangle) {
    std::fprintf(stderr, "rk-plugin-host: a region is X,Y,W,H\n");
    return 2;
  }
  const auto picture = window_picture(x, window_id(window));
  if (!picture || !write_png(path, *picture)) {
    std::fprintf(stderr, "rk-plugin-host: cannot read window %s into %s\n", window, path);
    return 1;
  }
  std::size_t lit = 0;
  for (std::size_t i = 0; i + 2 < picture->rgb.size(); i += 3) {
    // A pixel counts once when any of its three bytes is not zero.
    lit += (picture->rgb[i] | picture->rgb[i + 1] | picture->rgb[i + 2]) != 0;
  }
  std::printf(
      "picture %u x %u, %.1f %% drawn\n", picture->width, picture->height,
      100.0 * static_cast<double>(lit) / static_cast<double>(std::max<std::size_t>(1, picture->rgb.size() / 3)));
  if (rectangle) {
    const auto [rx, ry, rw, rh] = *rectangle;
    if (rw == 0 || rh == 0 || rx + rw > picture->width || ry + rh > picture->height) {
      std::fprintf(stderr, "rk-plugin-host: the region %s is not inside the picture\n", region);
      return 1;
    }
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over the region's rows
    for (std::uint32_t row = ry; row < ry + rh; ++row) {
      // Skips whole rows and then rx pixels: in a picture 800 wide, row 2 with rx 10 starts at
      // byte (1600 + 10) * 3 = 4830.
      const std::uint8_t* first = picture->rgb.data() + (std::size_t{row} * picture->width + rx) * 3;
      for (const std::uint8_t* b = first; b < first + std::size_t{rw} * 3; ++b)
        digest = (digest ^ *b) * 1099511628211ull;
    }
    std::printf("region %u,%u %u x %u digest %016llx\n", rx, ry, rw, rh, static_cast<unsigned long long>(digest));
  }
  return 0;
}

// Asks a window to close the way a window manager does, by message, and leaves the decision to the
// program. A result of 0 means that the request went out, not that the window has closed.
int run_window_close(const char* window) {
  X11 x;
  if (!x.open()) {
    std::fprintf(stderr, "rk-plugin-host: cannot open the X display\n");
    return 1;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window_id(window);
  message.type = intern(x, "WM_PROTOCOLS");
  message.data.data32[0] = intern(x, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  xcb_send_event(x.c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  // The round trip makes sure the server has taken the message before the connection closes at the
  // end of the function.
  std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
  return 0;
}

int run_window_embedded(const char* window) {
  X11 x;
  if (!x.open()) {
    std::fprintf(stderr, "rk-plugin-host: cannot open the X display\n");
    return 1;
  }
  const xcb_atom_t info = intern(x, "_XEMBED_INFO");
  // The queue lists windows level by level: children are appended while next walks forward, so the
  // embedded window nearest the top is found first. It is walked by index because appending may
  // move the storage.
  std::vector<std::uint32_t> queue{window_id(window)};
  for (std::size_t next = 0; next < queue.size() && info != XCB_ATOM_NONE; ++next) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, queue[next]), nullptr);
    if (tree == nullptr) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    queue.insert(queue.end(), children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    // The given window is only the starting point; the property is looked for on its descendants.
    if (next == 0) continue;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, queue[next], info, info, 0, 2), nullptr);
    // When the property is absent the reply still arrives, but with another type and no data, so
    // both are checked.
    const bool embedded = property != nullptr && property->type == info && xcb_get_property_value_length(property) > 0;
    std::free(property);
    if (embedded) {
      std::printf("%u\n", queue[next]);
      return 0;
    }
  }
  std::fprintf(stderr, "rk-plugin-host: no embedded window below %s\n", window);
  return 1;
}

// Finds a patch of one colour in a window and prints its centre in window coordinates, as a place
// for a script to click.
int run_window_find(const char* window, const char* colour) {
  X11 x;
  if (!x.open()) {
    std::fprintf(stderr, "rk-plugin-host: cannot open the X display\n");
    return 1;
  }
  unsigned rgb = 0;
  char tail = 0;
  // The length check alone would pass "12g456"; there %6x stops at the g, %c reads it and the
  // result is 2 instead of 1.
  if (std::strlen(colour) != 6 || std::sscanf(colour, "%6x%c", &rgb, &tail) != 1) {
    std::fprintf(stderr, "rk-plugin-host: a colour is RRGGBB\n");
    return 2;
  }
  const auto picture = window_picture(x, window_id(window));
  if (!picture) {
    std::fprintf(stderr, "rk-plugin-host: cannot read window %s\n", window);
    return 1;
  }
  const int want[3] = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff)};
  std::uint64_t count = 0, sum_x = 0, sum_y = 0;
  for (std::uint32_t y = 0; y < picture->height; ++y) {
    for (std::uint32_t px = 0; px < picture->width; ++px) {
      const std::uint8_t* p = picture->rgb.data() + (std::size_t{y} * picture->width + px) * 3;
      bool near = true;
      // Each channel may differ by up to 12: for a wanted value of 128, 116 to 140 match.
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - want[c]) <= 12;
      if (!near) continue;
      ++count;
      sum_x += px;
      sum_y += y;
    }
  }
  // Fewer than 64 matching pixels, the area of an 8 x 8 square, count as not found, so a few stray
  // pixels do not give a position.
  if (count < 64) {
    std::fprintf(stderr, "rk-plugin-host: window %s shows no %s\n", window, colour);
    return 1;
  }
  // The mean of the matching positions: two separate patches of the colour give a point between
  // them.
  std::printf("%llu %llu\n", static_cast<unsigned long long>(sum_x / count),
              static_cast<unsigned long long>(sum_y / count));
  return 0;
}

// Puts the number before the extension: "out/shot.png" with 2 becomes "out/shot-2.png".
std::string numbered_path(const std::string& path, int index) {
  const std::filesystem::path p(path);
  const std::string stem = p.stem().string() + "-" + std::to_string(index) + p.extension().string();
  return (p.parent_path() / stem).string();
}

// Fills o from the command line. error must be empty on entry, since the result is whether it is
// still empty at the end.
bool parse_editor_options(int argc, char** argv, EditorModeOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option at the end of the line without its value matches no branch below and ends as
    // "unknown or incomplete".
    const bool has_value = i + 1 < argc;
    if (arg == "--editor" && has_value) {
      const std::string mode = argv[++i];
      if (mode != "x11" && mode != "surface") {
        error = "--editor takes x11 or surface";
        return false;
      }
      o.x11 = mode == "x11";
    } else if (arg == "--instances" && has_value) {
      o.instances = std::atoi(argv[++i]);
    } else if (arg == "--scale" && has_value) {
      o.scale = std::strtof(argv[++i], nullptr);
    } else if (arg == "--screenshot" && has_value) {
      o.screenshot = argv[++i];
    } else if (arg == "--voice" && has_value) {
      // Repeated options add up: the first voice goes to the first instance, the second to the
      // second.
      o.voices.push_back(std::atoi(argv[++i]));
    } else if (arg == "--input-frames" && has_value) {
      o.input_frames = std::atoi(argv[++i]);
    } else if (arg == "--click" && has_value) {
      int cx = 0, cy = 0;
      if (std::sscanf(argv[++i], "%d,%d", &cx, &cy) != 2) {
        error = "--click takes X,Y";
        return false;
      }
      o.click = std::pair(cx, cy);
    } else if (arg == "--type" && has_value) {
      for (const char* p = argv[++i]; *p != '\0'; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
          o.type += '\n';
          ++p;
        } else {
          o.type += *p;
        }
      }
    } else if (arg == "--late-parent" && has_value) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 1 || h < 1) {
        error = "--late-parent takes WxH";
        return false;
      }
      o.late_parent = std::pair(w, h);
    } else if (arg == "--cpu" && has_value) {
      o.cpu_seconds = std::strtod(argv[++i], nullptr);
    } else if (arg == "--cycles" && has_value) {
      o.cycles = std::atoi(argv[++i]);
    } else if (arg.rfind("--", 0) != 0 && o.bundle.empty()) {
      o.bundle = arg;
    } else {
      error = "unknown or incomplete option " + arg;
      return false;
    }
  }
  if (o.bundle.empty()) error = "no bundle given";
  // The checks run one after another and a later message replaces an earlier one, so one problem
  // is reported at a time.
  if (o.instances < 1 || o.instances > 8) error = "--instances takes 1 to 8";
  if (o.cpu_seconds != 0.0 && (!o.x11 || o.instances != 1 || !(o.cpu_seconds > 0.0 && o.cpu_seconds <= 60.0))) {
    error = "--cpu takes 0 to 60 seconds, with one instance in x11";
  }
  return error.empty();
}

// Runs the whole life of the editors and gives 0 only when no step failed. fail records the error
// and lets the run go on to the teardown, while later stages are skipped by their test of status.
int run_editor_mode(const EditorModeOptions& options) {
  int status = 0;
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "rk-plugin-host: %s\n", what.c_str());
    status = 1;
  };
  // Declared outside the inner block, so the X connection outlives the module and can still be
  // drained after it has closed.
  std::unique_ptr<X11> x;
  if (options.x11) {
    x = std::make_unique<X11>();
    if (!x->open()) {
      std::fprintf(stderr, "rk-plugin-host: cannot open the X display\n");
      return 1;
    }
  }
  {
    std::string error;
    auto module = LoadedModule::open(options.bundle, &error);
    if (!module) {
      std::fprintf(stderr, "rk-plugin-host: cannot load the bundle: %s\n", error.c_str());
      return 1;
    }
    wire::IFactory* factory = module->factory();
    // Sized once and not grown afterwards, so references to its elements stay valid.
    std::vector<Editor> editors(static_cast<std::size_t>(options.instances));
    std::int16_t next_x = 0;
    for (std::size_t i = 0; i < editors.size(); ++i) {
      Editor& e = editors[i];
      if (auto created = Instance::create(factory)) e.instance.emplace(std::move(*created));
      if (!e.instance) {
        fail("createInstance failed");
        break;
      }
      e.instance->component->initialize(nullptr);
      e.instance->controller->initialize(nullptr);
      if (i < options.voices.size() && !load_voice(*e.instance, options.voices[i])) {
        fail("voice " + std::to_string(options.voices[i]) + " did not load");
      }
      e.view = static_cast<wire::IView*>(e.instance->controller->create_view("editor"));
      if (e.view == nullptr) {
        fail("createView returned null");
        break;
      }
      // The scale is set before the size is asked for, so that the window is made for the size the
      // view reports at that scale.
      if (options.scale != 1.0f) {
        void* found = nullptr;
        if (e.view->query(wire::raw(wire::kScaleSupport), &found) == wire::kOk && found != nullptr) {
          static_cast<wire::IScaleSupport*>(found)->set_scale(options.scale);
          static_cast<wire::IScaleSupport*>(found)->release();
        }
      }
      wire::ViewRect rect{};
      e.view->size(&rect);
      e.width = static_cast<std::uint32_t>(rect.right - rect.left);
      e.height = static_cast<std::uint32_t>(rect.bottom - rect.top);
      std::printf("instance %zu: view %u x %u\n", i + 1, e.width, e.height);
      if (x) {
        e.x = next_x;
        // Windows stand side by side with a gap of 20 pixels: views 800 wide start at 0, 820 and
        // 1640.
        next_x = static_cast<std::int16_t>(next_x + e.width + 20);
        const auto [w, h] =
            options.late_parent.value_or(std::pair(static_cast<int>(e.width), static_cast<int>(e.height)));
        e.parent = x->parent_window(e.x, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
      } else {
        e.surface = std::make_unique<SurfaceHost>();
        // Set before the view is attached, because the editor may ask for input as soon as it
        // runs.
        e.surface->input_left = options.input_frames;
      }
    }
    if (status == 0) {
      for (Editor& e : editors) {
        if (!attach(e, options.x11)) fail("attached refused");
      }
    }
    if (status == 0 && x && options.late_parent) {
      // Once the editor's window is in the parent, the host lays its window
      // out at last.
      for (Editor& e : editors) {
        // A failed query counts as "no child yet", and after 20 s the window is resized all the
        // same.
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (x->children(e.parent) <= 0 && Clock::now() < limit) std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(100));
        x->resize(e.parent, e.width, e.height);
      }
    }
    if (status == 0) {
      // Pointer motion over the editors, one step per frame on the frame
      // surface (fed by read_events), and through XTEST over the windows.
      if (x) {
        for (int step = 0; step < options.input_frames; ++step) {
          // The steps go round the editors in turn, so the given number of frames is shared among
          // them and not repeated for each.
          const Editor& e = editors[static_cast<std::size_t>(step) % editors.size()];
          x->move_pointer(static_cast<std::int16_t>(e.x + 100 + (step * 7) % 900),
                          static_cast<std::int16_t>(120 + (step * 13) % 500));
          x->drain();
          std::this_thread::sleep_for(milliseconds(17));
        }
        // The pointer is parked to the right of the last window, so no hover effect remains in the
        // pictures.
        if (options.input_frames > 0) x->move_pointer(static_cast<std::int16_t>(next_x + 10), 10);
      } else {
        // One limit of 60 s covers the editors together. An editor that stops reading input does
        // not hang the run.
        const auto limit = Clock::now() + std::chrono::seconds(60);
        for (Editor& e : editors) {
          while (e.surface->input_left.load() > 0 && Clock::now() < limit)
            std::this_thread::sleep_for(milliseconds(20));
        }
      }
      // Before the keys go, what the final pictures must differ from.
      std::vector<Picture> before_keys;
      if (x && (options.click || !options.type.empty())) {
        // Keys reach the editor the way a user's do: X server, child
        // window, xkbcommon.
        before_keys = settled_pictures(editors, x.get(), Clock::now() + std::chrono::seconds(30));
        const Editor& e = editors.front();
        if (options.click) {
          // The option is given in unscaled view coordinates: at scale 1.5, a click at 100,50 goes
          // to 150,75 in the first window. Only x needs an offset, as the windows all stand at the
          // top.
          x->click(static_cast<std::int16_t>(e.x + options.click->first * options.scale),
                   static_cast<std::int16_t>(options.click->second * options.scale));
          // What the click opens (a sheet, a focused field) is drawn before
          // the first key goes.
          before_keys = settled_pictures(editors, x.get(), Clock::now() + std::chrono::seconds(30), &before_keys);
        }
        for (const char ch : options.type) {
          // 0xff0d is the X keysym for Return; for printable ASCII characters the keysym equals
          // the character code.
          const std::uint32_t keysym = ch == '\n' ? 0xff0du : static_cast<std::uint8_t>(ch);
          if (!x->type_keysym(keysym)) fail(std::string("no key types ") + ch);
          std::this_thread::sleep_for(milliseconds(40));
        }
        x->drain();
      }
      const bool typed = x && !options.type.empty();
      // Only typing needs the earlier pictures here: after a click alone, the wait above has
      // already seen the answer, and asking for a second change could last until the limit.
      std::vector<Picture> pictures =
          settled_pictures(editors, x.get(), Clock::now() + std::chrono::seconds(30), typed ? &before_keys : nullptr);
      if (x && options.cpu_seconds > 0.0) {
        // The editor's CPU with signal flowing, shown and then hidden (the
        // host unmaps its window, as it does when the editor is closed);
        // shown again it draws at once.
        Editor& e = editors.front();
        double shown = 0.0, hidden = 0.0;
        {
          // The block ends the signal thread before the window is shown again; it needs the
          // instance active for both measurements and switches it off on leaving.
          SignalThread signal(*e.instance);
          std::this_thread::sleep_for(milliseconds(500));
          shown = editor_cpu_share(signal, options.cpu_seconds);
          x->set_mapped(e.parent, false);
          std::this_thread::sleep_for(milliseconds(300));
          hidden = editor_cpu_share(signal, options.cpu_seconds);
        }
        x->set_mapped(e.parent, true);
        std::printf("editor CPU with signal: shown %.1f %% of a core, hidden %.1f %%\n", shown, hidden);
        // Taken again, since the window was hidden in between and the earlier pictures do not show
        // whether it has been redrawn.
        pictures = settled_pictures(editors, x.get(), Clock::now() + std::chrono::seconds(30));
      }
      for (std::size_t i = 0; i < editors.size(); ++i) {
        if (!editors[i].surface) continue;
        std::printf("instance %zu: %llu frames presented\n", i + 1,
                    static_cast<unsigned long long>(editors[i].surface->present_count()));
      }
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        std::printf("instance %zu: picture %u x %u\n", i + 1, p.width, p.height);
        if (p.rgb.empty()) fail("no picture from instance " + std::to_string(i + 1));
        if (!options.screenshot.empty() && !p.rgb.empty()) {
          const std::string path = numbered_path(options.screenshot, static_cast<int>(i) + 1);
          if (!write_png(path, p)) fail("cannot write " + path);
        }
      }
    }
    // Attach/remove cycles: each removal leaves nothing behind.
    if (status == 0 && options.cycles > 0) {
      // Taken off first, so that the descriptor count below is a baseline with no editor attached.
      for (Editor& e : editors) e.view->removed();
      const int descriptors = open_descriptors();
      for (Editor& e : editors) {
        for (int c = 0; c < options.cycles && status == 0; ++c) {
          const std::uint64_t before = e.surface ? e.surface->present_count() : 0;
          if (!attach(e, options.x11)) fail("attached refused in a cycle");
          const auto limit = Clock::now() + std::chrono::seconds(20);
          while (Clock::now() < limit) {
            if (x) x->drain();
            // On the surface a new frame proves that the editor is running; under X11 its child
            // window does. Without this wait a cycle could end before the editor had started
            // anything.
            if (e.surface ? e.surface->present_count() > before : x->children(e.parent) > 0) break;
            std::this_thread::sleep_for(milliseconds(5));
          }
          if (x) std::this_thread::sleep_for(milliseconds(40));  // a frame or two into the window
          e.view->removed();
        }
      }
      if (x) x->drain();
      int windows = 0;
      for (Editor& e : editors) windows += x ? x->children(e.parent) : 0;
      // The threads are waited for before the descriptors are counted, so an ending thread has
      // time to give its own back.
      const int threads = settled_editor_threads();
      const int now_open = open_descriptors();
      const bool ini = std::filesystem::exists("imgui.ini");
      std::printf("after %d cycles: %d editor threads, %d child windows, %d descriptors (%d before), imgui.ini %s\n",
                  options.cycles, threads, windows, now_open, descriptors, ini ? "present" : "absent");
      // An imgui.ini in the working directory counts as a trace as well, since ImGui writes that
      // file by default unless told not to.
      if (threads != 0 || windows != 0 || now_open != descriptors || ini)
        fail("a removed editor left something behind");
      for (Editor& e : editors) attach(e, options.x11);  // closed below while attached
    }
    for (Editor& e : editors) {
      // An editor whose creation was cut short has no view and is passed over.
      if (e.view == nullptr) continue;
      // The view goes first, while the controller that made it still exists; then controller and
      // component end in the reverse order of their initialization.
      e.view->removed();
      e.view->release();
      e.instance->controller->terminate();
      e.instance->component->terminate();
    }
    // The instances run code from the module, so they must be gone before the factory is released
    // and the module closes at the end of this block.
    editors.clear();
    if (factory != nullptr) factory->release();
  }  // ModuleExit and dlclose
  // The host runs on after the module went.
  std::this_thread::sleep_for(milliseconds(100));
  if (x) x->drain();
  // Counted again after the module has closed: a thread still running now sets the exit status to
  // 1 even when the steps before it succeeded.
  const int left_running = settled_editor_threads();
  std::printf("host: module closed, %d editor threads\n", left_running);
  if (left_running != 0) status = 1;
  return status;
}

}  // namespace plugin_host
