#pragma once
// The updater's preferences in updates.json: the daily automatic check, the
// time the last check started and the version installed but not yet running.
// Every change is a read-modify-write under an advisory lock on updates.lock,
// and the file is replaced by an atomic rename.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "update-kit/release/semver.hpp"

namespace update_kit::release {

struct Prefs {
  bool automatic = true;
  std::uint64_t last_check = 0;  // whole seconds since 1970; 0 is never
  std::optional<std::string> pending;
  bool operator==(const Prefs&) const = default;
};

inline constexpr std::uint64_t kDailyCheckSeconds = 86400;

// Reads an object or array of automatic, last_check and optional pending;
// the error is the reader's description with line and column.
rk::expected<Prefs, std::string> parse_prefs_json(std::string_view text);
// The compact written form, keys in order, no white space, no line feed.
std::string prefs_to_json(const Prefs& prefs);

// <config>/velmora-software/<product>/updates.json, or "No user configuration
// directory".
rk::expected<std::filesystem::path, std::string> updates_json_path(std::string_view product_id);

// Wall clock in whole seconds since 1970; 0 before that.
std::uint64_t unix_now_seconds();

// The daily rule on preferences read under the lock: true when the check may
// run, in which case last_check becomes `now`.
bool apply_daily_rule(Prefs& prefs, bool automatic_request, std::uint64_t now);

rk::expected<Prefs, std::string> read_update_prefs(std::string_view product_id);

struct CheckPermission {
  Prefs prefs;
  bool may_run = false;
};
rk::expected<CheckPermission, std::string> begin_update_check(std::string_view product_id, bool automatic_request);

rk::expected<Prefs, std::string> set_automatic_updates(std::string_view product_id, bool automatic);
rk::expected<Prefs, std::string> set_pending_update(std::string_view product_id, std::string_view version);
rk::expected<Prefs, std::string> clear_pending_update(std::string_view product_id, std::string_view version);

struct Reconciliation {
  Prefs prefs;
  std::optional<SemVer> cleared;  // the pending version the running one has reached
};
rk::expected<Reconciliation, std::string> reconcile_pending_update(std::string_view product_id,
                                                                   std::string_view running_version);

}  // namespace update_kit::release
