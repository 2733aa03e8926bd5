// rk::expected: the project's one name for errors as values.
//
// g++ 12 ships std::expected under -std=c++23 and rk::expected is that type.
// clang 14 (used only for the libFuzzer builds) cannot compile libstdc++'s
// <expected>, so for it this header supplies a small stand-in with the same
// interface subset in the project's own namespace. Include this header and
// write rk::expected / rk::unexpected / rk::unexpect, never std::expected.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>

namespace rk {
using std::bad_expected_access;
using std::expected;
using std::unexpect;
using std::unexpect_t;
using std::unexpected;
}  // namespace rk
#else
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace rk {

template <class E>
class unexpected {
 public:
  template <class Err = E>
  constexpr explicit unexpected(Err&& e) : value_(std::forward<Err>(e)) {}
  constexpr const E& error() const& noexcept { return value_; }
  constexpr E& error() & noexcept { return value_; }
  constexpr E&& error() && noexcept { return std::move(value_); }

 private:
  E value_;
};
template <class E>
unexpected(E) -> unexpected<E>;

struct unexpect_t {
  explicit unexpect_t() = default;
};
inline constexpr unexpect_t unexpect{};

template <class E>
class bad_expected_access : public std::exception {
 public:
  explicit bad_expected_access(E e) : error_(std::move(e)) {}
  const char* what() const noexcept override { return "bad expected access"; }
  const E& error() const& noexcept { return error_; }

 private:
  E error_;
};

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected() requires std::is_default_constructible_v<T> : has_(true) { ::new (&val_) T(); }
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
           !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
           std::is_constructible_v<T, U>) constexpr expected(U&& v)
      : has_(true) {
    ::new (&val_) T(std::forward<U>(v));
  }
  template <class G>
  constexpr expected(const unexpected<G>& u) : has_(false) {
    ::new (&err_) E(u.error());
  }
  template <class G>
  constexpr expected(unexpected<G>&& u) : has_(false) {
    ::new (&err_) E(std::move(u).error());
  }
  template <class... Args>
  constexpr explicit expected(std::in_place_t, Args&&... a) : has_(true) {
    ::new (&val_) T(std::forward<Args>(a)...);
  }
  template <class... Args>
  constexpr explicit expected(unexpect_t, Args&&... a) : has_(false) {
    ::new (&err_) E(std::forward<Args>(a)...);
  }
  expected(const expected& o) : has_(o.has_) {
    if (has_)
      ::new (&val_) T(o.val_);
    else
      ::new (&err_) E(o.err_);
  }
  expected(expected&& o) noexcept(std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_constructible_v<E>)
      : has_(o.has_) {
    if (has_)
      ::new (&val_) T(std::move(o.val_));
    else
      ::new (&err_) E(std::move(o.err_));
  }
  expected& operator=(const expected& o) {
    if (this != &o) {
      destroy();
      has_ = o.has_;
      if (has_)
        ::new (&val_) T(o.val_);
      else
        ::new (&err_) E(o.err_);
    }
    return *this;
  }
  expected& operator=(expected&& o) noexcept {
    if (this != &o) {
      destroy();
      has_ = o.has_;
      if (has_)
        ::new (&val_) T(std::move(o.val_));
      else
        ::new (&err_) E(std::move(o.err_));
    }
    return *this;
  }
  ~expected() { destroy(); }

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }
  constexpr T& value() & {
    if (!has_) throw bad_expected_access<E>(err_);
    return val_;
  }
  constexpr const T& value() const& {
    if (!has_) throw bad_expected_access<E>(err_);
    return val_;
  }
  constexpr T&& value() && {
    if (!has_) throw bad_expected_access<E>(err_);
    return std::move(val_);
  }
  constexpr T& operator*() & noexcept { return val_; }
  constexpr const T& operator*() const& noexcept { return val_; }
  constexpr T&& operator*() && noexcept { return std::move(val_); }
  constexpr T* operator->() noexcept { return &val_; }
  constexpr const T* operator->() const noexcept { return &val_; }
  constexpr E& error() & noexcept { return err_; }
  constexpr const E& error() const& noexcept { return err_; }
  constexpr E&& error() && noexcept { return std::move(err_); }
  template <class U>
  constexpr T value_or(U&& d) const& {
    return has_ ? val_ : static_cast<T>(std::forward<U>(d));
  }
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using R = std::remove_cvref_t<std::invoke_result_t<F, const T&> >;
    return has_ ? std::forward<F>(f)(val_) : R(unexpect, err_);
  }
  template <class F>
  constexpr auto transform(F&& f) const& {
    using U = std::remove_cv_t<std::invoke_result_t<F, const T&> >;
    if constexpr (std::is_void_v<U>) {
      if (!has_) return expected<void, E>(unexpect, err_);
      std::forward<F>(f)(val_);
      return expected<void, E>();
    } else {
      return has_ ? expected<U, E>(std::forward<F>(f)(val_)) : expected<U, E>(unexpect, err_);
    }
  }
  template <class F>
  constexpr auto transform_error(F&& f) const& {
    using G = std::remove_cv_t<std::invoke_result_t<F, const E&> >;
    return has_ ? expected<T, G>(val_) : expected<T, G>(unexpect, std::forward<F>(f)(err_));
  }

 private:
  void destroy() {
    if (has_)
      val_.~T();
    else
      err_.~E();
  }
  bool has_;
  union {
    T val_;
    E err_;
  };
};

template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = unexpected<E>;

  constexpr expected() noexcept : has_(true) {}
  template <class G>
  constexpr expected(const unexpected<G>& u) : has_(false) {
    ::new (&err_) E(u.error());
  }
  template <class G>
  constexpr expected(unexpected<G>&& u) : has_(false) {
    ::new (&err_) E(std::move(u).error());
  }
  template <class... Args>
  constexpr explicit expected(unexpect_t, Args&&... a) : has_(false) {
    ::new (&err_) E(std::forward<Args>(a)...);
  }
  expected(const expected& o) : has_(o.has_) {
    if (!has_) ::new (&err_) E(o.err_);
  }
  expected(expected&& o) noexcept : has_(o.has_) {
    if (!has_) ::new (&err_) E(std::move(o.err_));
  }
  expected& operator=(const expected& o) {
    if (this != &o) {
      destroy();
      has_ = o.has_;
      if (!has_) ::new (&err_) E(o.err_);
    }
    return *this;
  }
  expected& operator=(expected&& o) noexcept {
    if (this != &o) {
      destroy();
      has_ = o.has_;
      if (!has_) ::new (&err_) E(std::move(o.err_));
    }
    return *this;
  }
  ~expected() { destroy(); }

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }
  constexpr void value() const {
    if (!has_) throw bad_expected_access<E>(err_);
  }
  constexpr void operator*() const noexcept {}
  constexpr E& error() & noexcept { return err_; }
  constexpr const E& error() const& noexcept { return err_; }
  constexpr E&& error() && noexcept { return std::move(err_); }
  template <class F>
  constexpr auto and_then(F&& f) const& {
    using R = std::remove_cvref_t<std::invoke_result_t<F> >;
    return has_ ? std::forward<F>(f)() : R(unexpect, err_);
  }

 private:
  void destroy() {
    if (!has_) err_.~E();
  }
  bool has_;
  union {
    char dummy_;
    E err_;
  };
};

template <class T, class E, class U>
constexpr bool operator==(const expected<T, E>& x, const U& v) {
  return x.has_value() && *x == v;
}
template <class T, class E, class G>
constexpr bool operator==(const expected<T, E>& x, const unexpected<G>& e) {
  return !x.has_value() && x.error() == e.error();
}

}  // namespace rk
#endif
