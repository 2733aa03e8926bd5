/*
 * Asks the update service for the latest release and turns the JSON answer into no update, an
 * update or a failure text. The check builds the request URL, collects the body under a size
 * limit, parses it and compares each field of the record with what the caller's product, version
 * and platform row imply. Nothing from the answer is used in part: one mismatch discards it all.
 * The platform table supplies both the query values and the expected record values, so the two
 * sides cannot drift apart.
 */
#include "update-kit/release/feed.hpp"

#include <algorithm>

#include "base/strict_json.hpp"
#include "update-kit/release/endpoints.hpp"
#include "update-kit/release/http_client.hpp"
#include "update-kit/release/semver.hpp"

namespace update_kit::release {
namespace {

namespace sj = rk::strict_json;

// The order matters: read_download picks the destination by index into this list, so a new or
// moved key needs the same change there.
constexpr std::string_view kDownloadKeys[] = {"version", "fileName", "size", "sha256",
                                              "url",     "platform", "arch", "kind"};
constexpr bool kDownloadRequired[] = {true, true, true, true, true, true, true, true};
// The order matters here too: read_reply expects four strings, then the flag, then the download.
// Only the download is marked as not required.
constexpr std::string_view kReplyKeys[] = {"product", "currentVersion",  "latestVersion",
                                           "channel", "updateAvailable", "download"};
constexpr bool kReplyRequired[] = {true, true, true, true, true, false};

const sj::RecordShape kDownloadShape{"Download", kDownloadKeys, kDownloadRequired, kDownloadRequired};
const sj::RecordShape kReplyShape{"Reply", kReplyKeys, kReplyRequired, kReplyRequired};

// The release records on the strict reader; keys a record does not list are
// passed over with their values.
class ReplyReader : public sj::Reader {
 public:
  using sj::Reader::Reader;

  bool read_reply(Reply& r) {
    std::string* strings[] = {&r.product, &r.current_version, &r.latest_version, &r.channel};
    return read_record(
        kReplyShape,
        [&](std::size_t i) {
          if (i < 4) return read_string(*strings[i]);
          if (i == 4) return read_bool(r.update_available);
          // A null download ends up the same as an absent one. The 'n' is consumed first, so only
          // "ull" is left to match.
          if (skip_ws() == 'n') {
            eat();
            r.download.reset();
            return ident("ull");
          }
          // If reading fails halfway, the partly filled record is dropped with the whole Reply in
          // parse_reply_json.
          r.download.emplace();
          return read_download(*r.download);
        },
        sj::UnknownKeys::kSkip);
  }

 private:
  bool read_download(Download& d) {
    // The null slot at index 2 stands for size, the one number among the keys.
    std::string* strings[] = {&d.version, &d.file_name, nullptr, &d.sha256, &d.url, &d.platform, &d.arch, &d.kind};
    return read_record(
        kDownloadShape,
        [&](std::size_t i) { return strings[i] != nullptr ? read_string(*strings[i]) : read_u64(d.size); },
        sj::UnknownKeys::kSkip);
  }
};

// The id becomes part of a URL path and a file name; this set leaves out '/', '.', '?' and '%', so
// it stays a single path part.
bool valid_product_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Upper-case digits are refused because the digest is later compared as text.
bool lower_hex_digest(std::string_view s) {
  return s.size() == 64 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// 4294967296 bytes (4 GiB); the limit itself is still accepted.
constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 32;

// application/x-www-form-urlencoded: letters, digits and *-._ kept, space as
// "+", every other byte percent-encoded.
void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // Without the cast, a byte above 127 could be negative and index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      // A '+' is byte 0x2B: the high half gives '2', the low half 11 gives 'B', so "1.2.0+5"
      // becomes "1.2.0%2B5". Left as it is, the plus would be read back as a space.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

const ReleasePlatform* release_platform(std::uint8_t row) {
  return row < std::size(kReleasePlatforms) ? &kReleasePlatforms[row] : nullptr;
}

rk::expected<Reply, std::string> parse_reply_json(std::string_view body) {
  ReplyReader reader(body);
  Reply r;
  // end() refuses text after the record, so a valid object followed by more data is an error.
  if (!reader.read_reply(r) || !reader.end()) return rk::unexpected(reader.error_text());
  return r;
}

ReleaseValidation validate_release_reply(std::string_view product_id, std::string_view running_version,
                                         std::uint8_t platform_row, std::string_view body) {
  // Every refusal gives the same text, so the parser's own description does not reach the caller.
  const auto fail = [] { return ReleaseValidation(rk::unexpect, std::string(kInconsistentRelease)); };
  auto reply = parse_reply_json(body);
  if (!reply) return fail();
  const auto latest = parse_semver(reply->latest_version);
  if (!latest) return fail();
  const auto running = parse_semver(running_version);
  if (!running) return fail();
  if (!valid_product_id(product_id)) return fail();
  if (reply->product != product_id) return fail();
  if (reply->channel != "stable") return fail();
  // Compared as text, not as versions: the service must echo exactly what was sent.
  if (reply->current_version != running_version) return fail();
  // Only plain releases are offered; the running version may itself carry a pre-release or build
  // part.
  if (!latest->pre.empty() || !latest->build.empty()) return fail();
  // No update needs both signs to agree. If the flag and the record contradict each other, the
  // tests below refuse the answer.
  if (!reply->update_available && !reply->download) return NoUpdate{};
  // An offer of 1.4.0 to a running 1.4.0 is refused, not treated as no update.
  if (version_not_newer(*latest, *running)) return fail();

  const ReleasePlatform* platform = release_platform(platform_row);
  if (!reply->download || !reply->update_available || platform == nullptr) return fail();
  const Download& d = *reply->download;
  if (d.version != reply->latest_version) return fail();
  const std::string latest_text = latest->to_string();
  // For product "demo", version 1.5.0 and row 1 this is "demo-1.5.0-windows-x64-setup.exe".
  const std::string expected_name =
      std::string(product_id) + "-" + latest_text + "-" + std::string(platform->file_suffix);
  if (d.file_name != expected_name) return fail();
  const std::string& host = update_endpoints().download_host;
  const std::string standard_url = "https://" + host + "/downloads/" + std::string(product_id) + "/" + expected_name;
  const std::string repair_url = "https://" + host + "/repairs/" + std::string(product_id) + "/" + latest_text + "/" +
                                 d.sha256 + "/" + expected_name;
  // The whole URL is compared, so another host, an extra path part or a query fails. The repair
  // form, which carries the digest in its path, counts only for row 0.
  if (d.url != standard_url && !(platform_row == 0 && d.url == repair_url)) return fail();
  if (d.platform != platform->platform || d.kind != platform->kind || d.arch != platform->arch) return fail();
  if (d.size < 1 || d.size > kMaxInstallerBytes) return fail();
  if (!lower_hex_digest(d.sha256)) return fail();
  return UpdateAvailable{std::move(*reply->download)};
}

std::string release_check_url(std::string_view product_id, std::string_view running_version,
                              const ReleasePlatform& platform) {
  std::string url = "https://" + update_endpoints().api_host + "/api/products/" + std::string(product_id) +
                    "/updates/latest?currentVersion=";
  // With version 1.2.0+5 and row 0 the query reads
  // currentVersion=1.2.0%2B5&platform=linux-x64&arch=x86_64&channel=stable.
  append_form_encoded(url, running_version);
  url += "&platform=";
  append_form_encoded(url, platform.platform);
  url += "&arch=";
  append_form_encoded(url, platform.arch);
  url += "&channel=stable";
  return url;
}

ReleaseCheckResult check_latest_release(std::string_view product_id, std::string_view running_version,
                                        std::uint8_t platform_row) {
  const ReleasePlatform* platform = release_platform(platform_row);
  if (platform == nullptr) return CheckFailure{std::string(kInconsistentRelease)};
  const std::string url = release_check_url(product_id, running_version, *platform);
  auto client = build_update_http_client();
  if (!client) return CheckFailure{std::move(client.error())};

  std::string body;
  UpdateHttpClient::Handlers handlers;
  handlers.on_head = [&url](const ResponseHead& head) -> std::optional<std::string> {
    // Other statuses pass on to the body, which must then survive validation.
    if (head.status >= 400 && head.status <= 599) return http_status_error_text(head.status, url);
    return std::nullopt;
  };
  handlers.on_chunk = [&body](std::string_view piece) -> std::optional<std::string> {
    // Tested before appending, so body never grows past the limit: 131000 bytes held plus a piece
    // of 100 is refused, while exactly 131072 is allowed.
    if (body.size() + piece.size() > kMaxReplyBytes) return std::string(kSizeLimitExceeded);
    body.append(piece);
    return std::nullopt;
  };
  if (auto sent = client->get(url, update_endpoints().check_timeout, handlers); !sent)
    return CheckFailure{std::move(sent.error())};

  auto validated = validate_release_reply(product_id, running_version, platform_row, body);
  if (!validated) return CheckFailure{std::move(validated.error())};
  if (auto* update = std::get_if<UpdateAvailable>(&*validated)) return std::move(*update);
  return NoUpdate{};
}

}  // namespace update_kit::release
