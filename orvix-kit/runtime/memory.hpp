#pragma once
// Kit memory: one per kit context, a typed store keyed by (kit id, value
// type). The same id holds one value of each type; a value stored under an
// id is invisible to a load that asks for another type. Loads return copies,
// never references into the store.
//
// Entries are temporary (kept for the life of the context until removed or
// cleared) or persisted (also written to the kit's own file, kit-memory.json
// in the data directory, and read back by the next context on that file).
// clear_temporary() is the start-up clear: it spares persisted entries, so a
// choice kept "across runs" survives the start of the next run.
//
// Replacing a value of the same type stores it in place: a small value (up to
// 32 bytes, such as a flag, a time or a 16-byte record) then costs no
// allocation. GUI thread only (the kit context is used under the frame lock).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "orvix-kit/runtime/id.hpp"

namespace orvix_kit::runtime {

namespace detail {
template <class T>
constexpr std::uint64_t type_key_from_name() {
  return kit_id(std::string_view(__PRETTY_FUNCTION__));
}
// A variable, so the hash is computed once, at compile time.
template <class T>
inline constexpr std::uint64_t kTypeKey = type_key_from_name<T>();
}  // namespace detail

// A fixed 64-bit key for a value type, the same in every run of one build.
template <class T>
constexpr std::uint64_t kit_type_key() {
  return detail::kTypeKey<T>;
}

// Types that may be persisted name themselves in the file and convert to and
// from its JSON text. Defined for bool, std::uint8_t, std::uint64_t, float,
// double and std::string (see memory.cpp).
template <class T>
struct PersistTraits;

class KitMemory {
 public:
  KitMemory() = default;
  KitMemory(const KitMemory&) = delete;
  KitMemory& operator=(const KitMemory&) = delete;
  ~KitMemory();

  template <class T>
  std::optional<T> load(KitId id) const {
    const Entry* e = find(id, kit_type_key<T>());
    if (e == nullptr) return std::nullopt;
    return *static_cast<const T*>(e->value());
  }

  // A value or the default when absent.
  template <class T>
  T load_or(KitId id, T fallback) const {
    const Entry* e = find(id, kit_type_key<T>());
    return e == nullptr ? fallback : *static_cast<const T*>(e->value());
  }

  template <class T>
  void store(KitId id, T value) {
    put<std::decay_t<T>>(id, std::move(value), false);
  }

  // Stores a value that is also written to the kit's file.
  template <class T>
  void store_persisted(KitId id, T value) {
    static_assert(sizeof(PersistTraits<T>) > 0, "type cannot be persisted");
    put<T>(id, std::move(value), true);
    persisted_changed_ = true;
  }

  // Loads the value (or the type's default), applies the change to it and
  // stores it back.
  template <class T, class F>
  void update(KitId id, F&& change) {
    Entry& e = slot(id, kit_type_key<T>());
    if (e.ops == nullptr) e.emplace<T>(T{});
    change(*static_cast<T*>(e.value()));
  }

  template <class T>
  void remove(KitId id) {
    erase(id, kit_type_key<T>());
  }

  // Removes every value of the type.
  template <class T>
  void remove_all() {
    erase_type(kit_type_key<T>());
  }

  // Removes every temporary entry of every type.
  void clear_temporary();

  std::size_t size() const { return entries_.size(); }

  // The persisted entries as the kit file's JSON text, and reading them back
  // (entries of types it does not know, or a file it cannot read, give
  // nothing).
  std::string persisted_json() const;
  void load_persisted_json(std::string_view text);
  // True once a persisted entry changed since the last call.
  bool take_persisted_changed() { return std::exchange(persisted_changed_, false); }

 private:
  struct Ops {
    void (*destroy)(void* p);
    std::uint64_t type;
    // Null for types that cannot be persisted.
    std::string (*to_json)(const void* p);
    const char* persist_name;
  };

  struct Entry {
    static constexpr std::size_t kInline = 32;
    const Ops* ops = nullptr;
    bool persisted = false;
    bool heap = false;
    alignas(16) unsigned char buf[kInline];
    void* ptr = nullptr;

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { reset(); }

    void* value() { return heap ? ptr : static_cast<void*>(buf); }
    const void* value() const { return heap ? ptr : static_cast<const void*>(buf); }
    void reset() {
      if (ops != nullptr) ops->destroy(value());
      if (heap) ::operator delete (ptr, std::align_val_t{alignof(std::max_align_t)});
      ops = nullptr;
      heap = false;
      ptr = nullptr;
    }
    template <class T>
    void emplace(T v);
  };

  struct Key {
    KitId id;
    std::uint64_t type;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return static_cast<std::size_t>(k.id ^ (k.type * 0x9e3779b97f4a7c15ull));
    }
  };

  template <class T>
  static const Ops* ops_for();

  template <class T>
  void put(KitId id, T value, bool persisted) {
    Entry& e = slot(id, kit_type_key<T>());
    if (e.ops != nullptr) {
      *static_cast<T*>(e.value()) = std::move(value);
    } else {
      e.emplace<T>(std::move(value));
    }
    if (e.persisted && !persisted) persisted_changed_ = true;
    e.persisted = persisted;
  }

  const Entry* find(KitId id, std::uint64_t type) const;
  Entry& slot(KitId id, std::uint64_t type);
  void erase(KitId id, std::uint64_t type);
  void erase_type(std::uint64_t type);

  std::unordered_map<Key, Entry, KeyHash> entries_;
  bool persisted_changed_ = false;
};

template <class T>
struct HasPersistTraits : std::false_type {};

template <class T>
void KitMemory::Entry::emplace(T v) {
  reset();
  ops = ops_for<T>();
  if constexpr (sizeof(T) <= kInline && alignof(T) <= 16) {
    ::new (static_cast<void*>(buf)) T(std::move(v));
    heap = false;
  } else {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    ptr = ::operator new (sizeof(T), std::align_val_t{alignof(std::max_align_t)});
    ::new (ptr) T(std::move(v));
    heap = true;
  }
}

template <class T>
const KitMemory::Ops* KitMemory::ops_for() {
  static const Ops ops = [] {
    Ops o{};
    o.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    o.type = kit_type_key<T>();
    if constexpr (HasPersistTraits<T>::value) {
      o.to_json = [](const void* p) { return PersistTraits<T>::to_json(*static_cast<const T*>(p)); };
      o.persist_name = PersistTraits<T>::kName;
    }
    return o;
  }();
  return &ops;
}

// Persistable value types.
#define ORVIX_KIT_PERSISTABLE(T, NAME)                   \
  template <>                                            \
  struct PersistTraits<T> {                              \
    static constexpr const char* kName = NAME;           \
    static std::string to_json(const T& v);              \
    static std::optional<T> from_json(std::string_view); \
  };                                                     \
  template <>                                            \
  struct HasPersistTraits<T> : std::true_type {};

ORVIX_KIT_PERSISTABLE(bool, "flag")
ORVIX_KIT_PERSISTABLE(std::uint8_t, "u8")
ORVIX_KIT_PERSISTABLE(std::uint64_t, "u64")
ORVIX_KIT_PERSISTABLE(float, "f32")
ORVIX_KIT_PERSISTABLE(double, "f64")
ORVIX_KIT_PERSISTABLE(std::string, "text")

#undef ORVIX_KIT_PERSISTABLE

}  // namespace orvix_kit::runtime
