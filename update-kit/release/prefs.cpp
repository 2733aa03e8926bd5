#include "update-kit/release/prefs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "base/strict_json.hpp"

#include "update-kit/release/os_file.hpp"
#include "update-kit/release/user_dirs.hpp"

namespace update_kit::release {
namespace {

namespace sj = rk::strict_json;

constexpr std::string_view kPrefsKeys[] = {"automatic", "last_check", "pending"};
constexpr bool kPrefsRequired[] = {true, true, false};
const sj::RecordShape kPrefsShape{"Prefs", kPrefsKeys, kPrefsRequired, kPrefsRequired};

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Reads the whole file: nullopt when it does not exist.
rk::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return rk::unexpected(os_error_text(errno));
  }
  std::string content;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return rk::unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

rk::expected<Prefs, std::string> read_prefs_at(const std::filesystem::path& path) {
  auto content = read_file(path);
  if (!content) return rk::unexpected(std::move(content.error()));
  if (!*content) return Prefs{};
  return parse_prefs_json(**content);
}

// The shared locked read-modify-write: `change` edits the preferences read
// under the lock; the result is written back every time.
rk::expected<Prefs, std::string> locked_update(std::string_view product_id, const std::function<void(Prefs&)>& change) {
  auto path = updates_json_path(product_id);
  if (!path) return rk::unexpected(std::move(path.error()));
  const std::filesystem::path folder = path->parent_path();
  if (folder.empty()) return rk::unexpected(std::string("Invalid update settings directory"));
  if (auto made = create_folders(folder); !made) return rk::unexpected(std::move(made.error()));
  auto lock = open_lock_file(folder / "updates.lock");
  if (!lock) return rk::unexpected(std::move(lock.error()));
  // An interrupted wait is not resumed: it fails like any other error.
  if (::flock(lock->get(), LOCK_EX) != 0) return rk::unexpected(os_error_text(errno));

  auto prefs = read_prefs_at(*path);
  if (!prefs) return rk::unexpected(std::move(prefs.error()));
  change(*prefs);

  auto temp = TempFile::create(folder);
  if (!temp) return rk::unexpected(std::move(temp.error()));
  if (auto written = temp->write(prefs_to_json(*prefs)); !written) return rk::unexpected(std::move(written.error()));
  if (auto synced = temp->sync(); !synced) return rk::unexpected(std::move(synced.error()));
  if (auto moved = temp->persist(*path); !moved) return rk::unexpected(std::move(moved.error()));
  temp->close();
  return prefs;
}

}  // namespace

rk::expected<Prefs, std::string> parse_prefs_json(std::string_view text) {
  sj::Reader reader(text);
  Prefs prefs;
  const bool read = reader.read_record(
      kPrefsShape,
      [&](std::size_t i) {
        if (i == 0) return reader.read_bool(prefs.automatic);
        if (i == 1) return reader.read_u64(prefs.last_check);
        return reader.read_optional_string(prefs.pending);
      },
      sj::UnknownKeys::kSkip);
  if (!read || !reader.end()) return rk::unexpected(reader.error_text());
  return prefs;
}

std::string prefs_to_json(const Prefs& prefs) {
  std::string out = fmt::format("{{\"automatic\":{},\"last_check\":{},\"pending\":", prefs.automatic ? "true" : "false",
                                prefs.last_check);
  if (prefs.pending) {
    append_json_string(out, *prefs.pending);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

rk::expected<std::filesystem::path, std::string> updates_json_path(std::string_view product_id) {
  auto config = user_config_dir();
  if (!config) return rk::unexpected(std::string("No user configuration directory"));
  return *config / kVendorFolder / std::string(product_id) / "updates.json";
}

std::uint64_t unix_now_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

bool apply_daily_rule(Prefs& prefs, bool automatic_request, std::uint64_t now) {
  bool may_run = false;
  if (!automatic_request) {
    may_run = true;
  } else if (!prefs.automatic) {
    may_run = false;
  } else if (now < prefs.last_check) {
    may_run = true;  // the clock was set back
  } else {
    may_run = now - prefs.last_check >= kDailyCheckSeconds;
  }
  if (may_run) prefs.last_check = now;
  return may_run;
}

rk::expected<Prefs, std::string> read_update_prefs(std::string_view product_id) {
  auto path = updates_json_path(product_id);
  if (!path) return rk::unexpected(std::move(path.error()));
  return read_prefs_at(*path);
}

rk::expected<CheckPermission, std::string> begin_update_check(std::string_view product_id, bool automatic_request) {
  bool may_run = false;
  auto prefs = locked_update(product_id,
                             [&](Prefs& p) { may_run = apply_daily_rule(p, automatic_request, unix_now_seconds()); });
  if (!prefs) return rk::unexpected(std::move(prefs.error()));
  return CheckPermission{std::move(*prefs), may_run};
}

rk::expected<Prefs, std::string> set_automatic_updates(std::string_view product_id, bool automatic) {
  return locked_update(product_id, [&](Prefs& p) { p.automatic = automatic; });
}

rk::expected<Prefs, std::string> set_pending_update(std::string_view product_id, std::string_view version) {
  return locked_update(product_id, [&](Prefs& p) { p.pending = std::string(version); });
}

rk::expected<Prefs, std::string> clear_pending_update(std::string_view product_id, std::string_view version) {
  return locked_update(product_id, [&](Prefs& p) {
    if (p.pending && *p.pending == version) p.pending.reset();
  });
}

rk::expected<Reconciliation, std::string> reconcile_pending_update(std::string_view product_id,
                                                                   std::string_view running_version) {
  auto first = read_update_prefs(product_id);
  if (!first) return rk::unexpected(std::move(first.error()));
  if (!first->pending) return Reconciliation{std::move(*first), std::nullopt};
  const auto pending = parse_semver(*first->pending);
  const auto running = parse_semver(running_version);
  if (!pending || !running || compare_semver(*running, *pending) < 0)
    return Reconciliation{std::move(*first), std::nullopt};

  const std::string seen = *first->pending;
  bool cleared = false;
  auto prefs = locked_update(product_id, [&](Prefs& p) {
    if (p.pending && *p.pending == seen) {
      p.pending.reset();
      cleared = true;
    }
  });
  if (!prefs) return rk::unexpected(std::move(prefs.error()));
  return Reconciliation{std::move(*prefs), cleared ? pending : std::nullopt};
}

}  // namespace update_kit::release
