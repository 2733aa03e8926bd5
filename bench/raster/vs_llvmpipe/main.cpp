// rk-raster-vs-llvmpipe: times the CPU renderer against Mesa's llvmpipe
// (through ImGui's own OpenGL3 back end on a headless, surfaceless EGL
// context) on the same captured draw data and font texture, until the
// pixels are in a CPU buffer. One child process per thread count, so that
// LP_NUM_THREADS is set before the driver starts.
//
//   rk-raster-vs-llvmpipe [--frames N] [--threads LIST]
//
// Each side is timed by the wall clock and by the CPU time of all the
// process's threads (its own workers, llvmpipe's), and ours is charged its
// capture step (vertex copy, renumbering, premultiplication) as llvmpipe is
// charged its buffer uploads. Prints, medians over N frames:
//
//   race case=cold size=WxH threads=n ours_ms ours_cpu_ms capture_ms
//     llvmpipe_ms llvmpipe_cpu_ms ratio ratio_cpu agree
//
// the whole frame drawn from a cleared cache, ratio = ours / llvmpipe; then
// as "damage" lines the small-change and unchanged frames, where ours
// redraws only what changed and llvmpipe redraws in full, so their ratios
// measure damage tracking, not the rasteriser; then the CPU renderer's step
// times and llvmpipe's readback alone.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/imgui/demo_scene.hpp"

#include "backends/imgui_impl_opengl3.h"

namespace {

namespace rkr = raster_kit;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of every thread of the process, in ms.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// One timed call: wall and all threads' CPU.
struct Cost {
  double wall_ms = 0.0;
  double cpu_ms = 0.0;
  Cost operator+(const Cost& o) const { return {wall_ms + o.wall_ms, cpu_ms + o.cpu_ms}; }
};

template <class F>
Cost timed(F&& f) {
  const double c0 = process_cpu_ms();
  const auto t0 = Clock::now();
  f();
  const auto t1 = Clock::now();
  return {ms(t0, t1), process_cpu_ms() - c0};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// ImDrawData with owned copies of its lists, so a sequence can be replayed.
struct OwnedDrawData {
  std::vector<ImDrawList*> lists;
  ImDrawData data;
  explicit OwnedDrawData(const ImDrawData& src) : data(src) {
    for (int i = 0; i < src.CmdListsCount; ++i) lists.push_back(src.CmdLists[i]->CloneOutput());
    data.CmdLists = lists.data();
  }
  ~OwnedDrawData() {
    for (ImDrawList* l : lists) IM_DELETE(l);
  }
  OwnedDrawData(const OwnedDrawData&) = delete;
};

// Headless EGL on the surfaceless platform, with an RGBA8 framebuffer object.
class GlTarget {
 public:
  bool open(int width, int height) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return fail("no eglGetPlatformDisplayEXT");
    dpy_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) return fail("no surfaceless EGL display");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("no desktop GL API");
    const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy_, config_attrs, &config, 1, &n) || n < 1) return fail("no EGL config");
    const EGLint ctx_attrs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    ctx_ = eglCreateContext(dpy_, config, EGL_NO_CONTEXT, ctx_attrs);
    if (ctx_ == EGL_NO_CONTEXT || !eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_))
      return fail("no GL context");
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::strstr(renderer, "llvmpipe")) {
      return fail(std::string("GL_RENDERER is not llvmpipe: ") + (renderer ? renderer : "(none)"));
    }
    auto gen_fb = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
    auto bind_fb = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
    auto gen_rb = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
    auto bind_rb = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
    auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
    if (!gen_fb || !bind_fb || !gen_rb || !bind_rb || !storage || !attach) return fail("no framebuffer objects");
    GLuint fb = 0, rb = 0;
    gen_fb(1, &fb);
    bind_fb(GL_FRAMEBUFFER, fb);
    gen_rb(1, &rb);
    bind_rb(GL_RENDERBUFFER, rb);
    storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    width_ = width, height_ = height;
    pixels_.resize(static_cast<std::size_t>(width) * height);
    glViewport(0, 0, width, height);
    return true;
  }
  ~GlTarget() {
    if (dpy_ != EGL_NO_DISPLAY) {
      eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (ctx_ != EGL_NO_CONTEXT) eglDestroyContext(dpy_, ctx_);
      eglTerminate(dpy_);
    }
  }
  // Draw (uploading the buffers), finish, read back: the whole cost until
  // the pixels are ours.
  Cost draw(ImDrawData& dd) {
    return timed([&] {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(&dd);
      glFinish();
      glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    });
  }
  double readback_only() {
    glFinish();
    const auto t0 = Clock::now();
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    return ms(t0, Clock::now());
  }
  // Top row first, as the CPU renderer stores it.
  std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(height_ - 1 - y) * width_ + x]; }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  EGLDisplay dpy_ = EGL_NO_DISPLAY;
  EGLContext ctx_ = EGL_NO_CONTEXT;
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::string error_;
};

// Share of pixels whose four channels all lie within 2 of each other.
double agreement(const std::vector<std::uint32_t>& cpu, const GlTarget& gl, int width, int height) {
  std::size_t close = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t a = cpu[static_cast<std::size_t>(y) * width + x], b = gl.pixel(x, y);
      bool ok = true;
      for (int c = 0; c < 4 && ok; ++c) {
        ok = std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)) <= 2;
      }
      close += ok;
    }
  }
  return 100.0 * static_cast<double>(close) / (static_cast<double>(width) * height);
}

struct Size {
  int width, height;
  float scale;
};

// Medians of each field.
Cost median(const std::vector<Cost>& v) {
  std::vector<double> wall, cpu;
  for (const Cost& c : v) wall.push_back(c.wall_ms), cpu.push_back(c.cpu_ms);
  return {median(wall), median(cpu)};
}

void print(const char* kind, const char* name, const Size& s, unsigned threads, const std::vector<Cost>& ours,
           double capture, const std::vector<Cost>& gl, double agree) {
  const Cost o = median(ours), g = median(gl);
  std::printf(
      "%s case=%s size=%dx%d threads=%u ours_ms=%.3f ours_cpu_ms=%.3f capture_ms=%.3f llvmpipe_ms=%.3f "
      "llvmpipe_cpu_ms=%.3f ratio=%.3f ratio_cpu=%.3f agree=%.2f%s\n",
      kind, name, s.width, s.height, threads, o.wall_ms, o.cpu_ms, capture, g.wall_ms, g.cpu_ms,
      g.wall_ms > 0 ? o.wall_ms / g.wall_ms : 0.0, g.cpu_ms > 0 ? o.cpu_ms / g.cpu_ms : 0.0, agree,
      agree >= 98.0 ? "" : " (ratio void)");
}

void print_steps(const char* name, const Size& s, unsigned threads, const std::vector<rkr::renderer::FrameStats>& st,
                 double readback) {
  std::vector<double> p, c, o;
  for (const auto& f : st) p.push_back(f.prepare_ms), c.push_back(f.composite_ms), o.push_back(f.copy_out_ms);
  std::printf(
      "steps case=%s size=%dx%d threads=%u prepare_ms=%.3f composite_ms=%.3f copy_out_ms=%.3f "
      "llvmpipe_readback_ms=%.3f\n",
      name, s.width, s.height, threads, median(p), median(c), median(o), readback);
}

int run_for_threads(unsigned threads, int frames) {
  const std::string n = std::to_string(threads);
  setenv("LP_NUM_THREADS", n.c_str(), 1);
  for (const Size s : {Size{1180, 760, 1.0f}, Size{2360, 1520, 2.0f}}) {
    GlTarget gl;
    if (!gl.open(s.width, s.height)) {
      std::fprintf(stderr, "rk-raster-vs-llvmpipe: %s\n", gl.error().c_str());
      return 1;
    }
    rkr::imgui::DemoScene scene(static_cast<std::uint64_t>(s.width), static_cast<std::uint64_t>(s.height), s.scale);
    ImGui::SetCurrentContext(scene.context());
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui_ImplOpenGL3_NewFrame();  // uploads the atlas and names it with its GL texture
    rkr::imgui::Backend backend;
    for (int i = 0; i < 8; ++i) scene.step(0.5f);
    const rkr::imgui::CapturedFrame first = scene.capture(backend);  // carries the atlas
    rkr::imgui::CapturedFrame still = first;
    still.textures = {};
    // Our capture of the still frame, the cost our side carries per frame.
    std::vector<Cost> still_capture;
    std::vector<rkr::imgui::CapturedFrame> still_captures;
    still_captures.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      still_capture.push_back(timed([&] { still_captures.push_back(scene.capture(backend)); }));
    }
    still_captures.clear();
    OwnedDrawData still_gl(*ImGui::GetDrawData());
    std::vector<rkr::imgui::CapturedFrame> sequence;
    sequence.reserve(static_cast<std::size_t>(frames));
    std::vector<Cost> sequence_capture;
    std::vector<std::unique_ptr<OwnedDrawData>> sequence_gl;
    for (int i = 0; i < frames; ++i) {
      scene.step(0.5f + 0.45f * static_cast<float>((i * 7) % 19 - 9) / 9.0f);
      sequence_capture.push_back(timed([&] { sequence.push_back(scene.capture(backend)); }));
      sequence_gl.push_back(std::make_unique<OwnedDrawData>(*ImGui::GetDrawData()));
    }

    rkr::renderer::CpuRenderer cpu(rkr::surface::PixelOrder::kRgba, threads, rkr::surface::detect_simd_level());
    std::vector<std::uint32_t> target(static_cast<std::size_t>(s.width) * s.height, 0);
    const auto buffer = rkr::surface::create_pixel_buffer(target, s.width, s.height);
    rkr::imgui::render_captured(cpu, buffer, first);  // the atlas and the first layers

    // Agreement on the still frame, both from a cleared target.
    std::fill(target.begin(), target.end(), 0u);
    cpu.clear_cache();
    rkr::imgui::render_captured(cpu, buffer, still);
    gl.draw(still_gl.data);
    const double agree_still = agreement(target, gl, s.width, s.height);

    std::vector<Cost> cpu_cold, gl_cold, cpu_small, gl_small, cpu_same;
    std::vector<double> readback;
    std::vector<rkr::renderer::FrameStats> st_cold, st_small, st_same;
    for (int i = 0; i < frames; ++i) {
      const auto at = static_cast<std::size_t>(i);
      cpu.clear_cache();
      cpu_cold.push_back(still_capture[at] + timed([&] { rkr::imgui::render_captured(cpu, buffer, still); }));
      st_cold.push_back(cpu.stats());
      gl_cold.push_back(gl.draw(still_gl.data));
      readback.push_back(gl.readback_only());
    }
    for (int i = 0; i < frames; ++i) {
      const auto at = static_cast<std::size_t>(i);
      cpu_same.push_back(still_capture[at] + timed([&] { rkr::imgui::render_captured(cpu, buffer, still); }));
      st_same.push_back(cpu.stats());
    }
    double agree_small = 100.0;
    for (int i = 0; i < frames; ++i) {
      const auto at = static_cast<std::size_t>(i);
      cpu_small.push_back(sequence_capture[at] +
                          timed([&] { rkr::imgui::render_captured(cpu, buffer, sequence[at]); }));
      st_small.push_back(cpu.stats());
      gl_small.push_back(gl.draw(sequence_gl[at]->data));
    }
    {  // the last frame of the sequence, both from a cleared target
      std::fill(target.begin(), target.end(), 0u);
      cpu.clear_cache();
      rkr::imgui::render_captured(cpu, buffer, sequence.back());
      agree_small = agreement(target, gl, s.width, s.height);
    }
    print("race", "cold", s, threads, cpu_cold, median(still_capture).wall_ms, gl_cold, agree_still);
    print("damage", "small-change", s, threads, cpu_small, median(sequence_capture).wall_ms, gl_small, agree_small);
    print("damage", "unchanged", s, threads, cpu_same, median(still_capture).wall_ms, gl_cold, agree_still);
    print_steps("cold", s, threads, st_cold, median(readback));
    print_steps("small-change", s, threads, st_small, median(readback));
    print_steps("unchanged", s, threads, st_same, median(readback));
    std::fflush(stdout);
    ImGui_ImplOpenGL3_Shutdown();
  }
  return 0;
}

bool parse_list(std::string_view s, std::vector<unsigned>& out) {
  out.clear();
  while (!s.empty()) {
    const auto comma = s.find(',');
    const std::string_view item = s.substr(0, comma);
    unsigned v = 0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), v);
    if (r.ec != std::errc() || r.ptr != item.data() + item.size() || v == 0 || v > 64) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 30;
  std::vector<unsigned> threads{1, 2, 4};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--frames" && has_value) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), frames);
      if (r.ec != std::errc() || frames < 1 || frames > 100000) return 2;
    } else if (arg == "--threads" && has_value) {
      if (!parse_list(argv[++i], threads)) return 2;
    } else {
      std::fprintf(stderr, "usage: rk-raster-vs-llvmpipe [--frames N] [--threads LIST]\n");
      return 2;
    }
  }
  int status = 0;
  for (unsigned n : threads) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) std::_Exit(run_for_threads(n, frames));
    int ws = 0;
    waitpid(child, &ws, 0);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) status = 1;
  }
  return status;
}
