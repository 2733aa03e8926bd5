// The saved-frame file: "RKFRAME1", then little-endian fields in the order
// of CapturedFrame (sizes, primitives with their meshes, texture sets, frees).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "raster-kit/imgui/backend.hpp"

namespace raster_kit::imgui {
namespace {

constexpr char kMagic[8] = {'R', 'K', 'F', 'R', 'A', 'M', 'E', '1'};
// With both sides capped, width * height is at most 67,108,864, so the products formed from loaded
// sizes cannot overflow.
constexpr std::uint64_t kMaxSide = 8192;  // per side, of frames and textures

class Writer {
 public:
  // Appends the object's bytes as they lie in memory, so T must be trivially copyable and the byte
  // order is that of the host.
  template <class T>
  void put(const T& v) {
    const auto* p = reinterpret_cast<const char*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  template <class T>
  void put_all(const std::vector<T>& v) {
    // The count is written as 64 bits whatever the width of size_t, matching what Reader::get_all
    // reads.
    put<std::uint64_t>(v.size());
    const auto* p = reinterpret_cast<const char*>(v.data());
    bytes.insert(bytes.end(), p, p + v.size() * sizeof(T));
  }
  std::vector<char> bytes;
};

class Reader {
 public:
  explicit Reader(std::vector<char> b) : bytes_(std::move(b)) {}
  template <class T>
  bool get(T& v) {
    // pos_ never passes the end, so the subtraction cannot wrap. A failed read leaves both v and
    // pos_ untouched.
    if (bytes_.size() - pos_ < sizeof(T)) return false;
    std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  // A counted array; the count must fit in what is left of the file.
  template <class T>
  bool get_all(std::vector<T>& v) {
    std::uint64_t n = 0;
    // Dividing the bytes left avoids the overflow that n * sizeof(T) could suffer with a huge
    // count. With 20 bytes left and 4-byte elements, 5 is the largest count accepted. The check
    // comes before resize, so a false count cannot cause a large allocation.
    if (!get(n) || n > (bytes_.size() - pos_) / sizeof(T)) return false;
    v.resize(n);
    std::memcpy(v.data(), bytes_.data() + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    return true;
  }
  std::size_t left() const { return bytes_.size() - pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  std::vector<char> bytes_;
  std::size_t pos_ = 0;
};

// The order of kind and value here must match get_id.
void put_id(Writer& w, const renderer::TextureId& id) {
  w.put(id.kind);
  w.put(id.value);
}

bool get_id(Reader& r, renderer::TextureId& id) { return r.get(id.kind) && r.get(id.value); }

rk::unexpected<std::string> damaged(const std::string& path) {
  return rk::unexpected("The frame file " + path + " is damaged or not a saved frame.");
}

}  // namespace

rk::expected<void, std::string> save_frame(const std::string& path, const CapturedFrame& frame) {
  Writer w;
  w.bytes.insert(w.bytes.end(), std::begin(kMagic), std::end(kMagic));
  w.put(frame.width);
  w.put(frame.height);
  w.put(frame.pixels_per_point);
  w.put<std::uint64_t>(frame.primitives.size());
  for (const auto& p : frame.primitives) {
    w.put(p.clip);
    // The flag byte tells the loader whether a mesh follows; without one the entry ends here.
    w.put<std::uint8_t>(p.mesh ? 1 : 0);
    if (!p.mesh) continue;
    put_id(w, p.mesh->texture);
    w.put_all(p.mesh->indices);
    w.put_all(p.mesh->vertices);
  }
  w.put<std::uint64_t>(frame.textures.set.size());
  for (const auto& c : frame.textures.set) {
    put_id(w, c.id);
    w.put<std::uint8_t>(c.position ? 1 : 0);
    // The coordinates are written even for a whole texture, as zeros, so that the fields after
    // them keep their place. The loader reads both and uses them only if the flag is set.
    w.put(c.position ? c.position->first : 0);
    w.put(c.position ? c.position->second : 0);
    w.put(c.width);
    w.put(c.height);
    w.put(c.options);
    w.put_all(c.pixels);
  }
  w.put<std::uint64_t>(frame.textures.free.size());
  for (const auto& id : frame.textures.free) put_id(w, id);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
  // Closing flushes the stream's buffer, so a write that fails only at that point still shows in
  // the test below.
  out.close();
  if (!out) return rk::unexpected("Could not write " + path + ".");
  return {};
}

rk::expected<CapturedFrame, std::string> load_frame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return rk::unexpected("Could not open " + path + ".");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(kMagic) || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) return damaged(path);
  // The reader gets the bytes after the magic, so its positions count from there.
  Reader r(std::vector<char>(bytes.begin() + sizeof(kMagic), bytes.end()));
  CapturedFrame f;
  std::uint64_t count = 0;
  if (!r.get(f.width) || !r.get(f.height) || !r.get(f.pixels_per_point) || !r.get(count)) return damaged(path);
  // Writing the test as !(x > 0) refuses NaN as well as zero and negative values. An entry takes
  // at least one byte, so a count above the bytes left is false and is refused before the resize.
  if (f.width == 0 || f.height == 0 || f.width > kMaxSide || f.height > kMaxSide || !(f.pixels_per_point > 0.0f) ||
      !std::isfinite(f.pixels_per_point) || count > r.left()) {
    return damaged(path);
  }
  f.primitives.resize(count);
  for (auto& p : f.primitives) {
    std::uint8_t has_mesh = 0;
    if (!r.get(p.clip) || !r.get(has_mesh) || has_mesh > 1) return damaged(path);
    if (!has_mesh) continue;
    renderer::GuiMesh m;
    if (!get_id(r, m.texture) || !r.get_all(m.indices) || !r.get_all(m.vertices)) return damaged(path);
    if (m.indices.size() % 3 != 0) return damaged(path);
    // An index equal to the vertex count is already out of range, and a mesh with indices but no
    // vertices fails at its first index.
    for (std::uint32_t i : m.indices) {
      if (i >= m.vertices.size()) return damaged(path);
    }
    p.mesh = std::move(m);
  }
  if (!r.get(count) || count > r.left()) return damaged(path);
  f.textures.set.resize(count);
  // Sizes of the textures the file itself creates, so that a partial update
  // reaching outside one is refused here rather than by the renderer.
  std::vector<std::pair<renderer::TextureId, std::pair<std::uint64_t, std::uint64_t>>> sizes;
  for (auto& c : f.textures.set) {
    std::uint8_t has_pos = 0;
    std::uint64_t x = 0, y = 0;
    if (!get_id(r, c.id) || !r.get(has_pos) || has_pos > 1 || !r.get(x) || !r.get(y) || !r.get(c.width) ||
        !r.get(c.height) || !r.get(c.options) || !r.get_all(c.pixels)) {
      return damaged(path);
    }
    // The side limits are tested before the product is formed. A zero side gives a product of 0,
    // which only an empty pixel array matches, and the last test refuses that.
    if (c.width > kMaxSide || c.height > kMaxSide || c.pixels.size() != c.width * c.height || c.pixels.empty()) {
      return damaged(path);
    }
    const auto known = std::find_if(sizes.begin(), sizes.end(), [&](const auto& e) { return e.first == c.id; });
    if (has_pos) {
      c.position = std::pair{x, y};
      // Comparing against the room left, rather than adding offset and size, cannot overflow, and
      // the test on x guards the subtraction after it. In a 2 x 2 texture, a part 2 wide at x = 1
      // has 1 column left and is refused. A part whose texture the file has not created so far
      // passes, as its size is unknown here.
      if (known != sizes.end() && (x > known->second.first || c.width > known->second.first - x ||
                                   y > known->second.second || c.height > known->second.second - y)) {
        return damaged(path);
      }
    } else if (known != sizes.end()) {
      // A second whole update replaces the size, so later parts are measured against the texture
      // as it then stands.
      known->second = {c.width, c.height};
    } else {
      sizes.push_back({c.id, {c.width, c.height}});
    }
  }
  if (!r.get(count) || count > r.left()) return damaged(path);
  f.textures.free.resize(count);
  for (auto& id : f.textures.free) {
    if (!get_id(r, id)) return damaged(path);
  }
  // Bytes left over after the last field also count as damage.
  if (!r.at_end()) return damaged(path);
  return f;
}

}  // namespace raster_kit::imgui
