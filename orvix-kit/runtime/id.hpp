#pragma once
// Kit ids: the kit's own fixed 64-bit hash, the same in every run and every
// build, so remembered values and persisted entries find their keys again.
// An id is never 0; 0 stands for "none" wherever an optional id is stored in
// eight bytes. Dear ImGui's 32-bit ids are folded from these only where ImGui
// needs one.
#include <cstdint>
#include <string_view>

namespace orvix_kit::runtime {

using KitId = std::uint64_t;

inline constexpr KitId kNoId = 0;

namespace detail {

inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

constexpr std::uint64_t fnv1a(std::uint64_t h, std::string_view text) {
  for (char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

// splitmix64's finaliser: spreads the bits so folded ids stay distinct.
constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

constexpr KitId nonzero(std::uint64_t h) { return h == 0 ? 0x9e3779b97f4a7c15ull : h; }

}  // namespace detail

// The id of a fixed text: the same wherever it is used.
constexpr KitId kit_id(std::string_view name) {
  return detail::nonzero(detail::mix(detail::fnv1a(detail::kFnvOffset, name)));
}

// A child id: a parent id combined with a text salt.
constexpr KitId kit_id(KitId parent, std::string_view salt) {
  std::uint64_t h = detail::kFnvOffset ^ detail::mix(parent);
  h *= detail::kFnvPrime;
  return detail::nonzero(detail::mix(detail::fnv1a(h, salt)));
}

// An id combined with a number (a module index, a section index).
constexpr KitId kit_id(KitId parent, std::uint64_t number) {
  return detail::nonzero(detail::mix(detail::mix(parent) + 0x632be59bd9b4e019ull * (number + 1)));
}

// Dear ImGui's id for a kit id (never 0).
constexpr std::uint32_t imgui_id(KitId id) {
  const auto folded = static_cast<std::uint32_t>(id ^ (id >> 32));
  return folded == 0 ? 1u : folded;
}

}  // namespace orvix_kit::runtime
