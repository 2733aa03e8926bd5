// Downloads into a temporary XDG_CACHE_HOME from HTTPS servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <mutex>

#include "update-kit/release/download.hpp"
#include "update-kit/release/http_client.hpp"
#include "update-kit/tests/support/https_server.hpp"
#include "update-kit/tests/support/sandbox.hpp"
#include "update-kit/tests/support/test_endpoints.hpp"

namespace update_kit::release {
namespace {

using test::HttpsServer;
using test::ServerConnection;
using Clock = std::chrono::steady_clock;

constexpr const char* kProduct = "rumble-kiln";
// The name has to carry version 0.1.6 and linux-x64, because remove_cached_download is given just
// the product, the version and a platform number and must arrive at this same name.
constexpr const char* kName = "rumble-kiln-0.1.6-linux-x64.AppImage";

// Keeps what a download reports, with the time of each report, so that tests can check the
// spacing. The mutex is needed because a download can run on another thread than the test, as in
// the lock test. The getters return copies, which stay valid while more reports come in.
class RecordingSink : public DownloadProgressSink {
 public:
  struct Publication {
    std::uint64_t done;
    std::uint64_t total;
    // Taken from the steady clock, so a change of the system time cannot upset the distance
    // between two publications.
    Clock::time_point at;
  };
  void publish_download_progress(std::uint64_t done, std::uint64_t total) override {
    std::lock_guard lock(mutex_);
    publications_.push_back({done, total, Clock::now()});
  }
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    ++repaints_;
  }
  std::vector<Publication> publications() const {
    std::lock_guard lock(mutex_);
    return publications_;
  }
  int repaints() const {
    std::lock_guard lock(mutex_);
    return repaints_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    publications_.clear();
    repaints_ = 0;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Publication> publications_;
  int repaints_ = 0;
};

// Fills the content with a pattern that repeats after 251 bytes: bytes 0, 1 and 2 are 7, 138 and
// 18. Neighbouring bytes differ and 3000 is no multiple of 251, so a lost first byte or two
// swapped full chunks change the content and with it the digest.
std::string release_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

// A download test calls serve(), which starts a server and fills record_, and then download(),
// which runs download_release on that record with sink_ listening. serve() has to come first,
// since until then record_ is empty and the download host is not the local server. The cache lies
// below dir_, so target() is where a verified file ends up.
class ReleaseDownload : public test::EndpointsFixture {
 protected:
  void SetUp() override {
    EndpointsFixture::SetUp();
    env_.set("XDG_CACHE_HOME", dir_.path().string());
    // Large enough to be split several times: 7 chunks of up to 3000 bytes in one test, 25 of 800
    // in another.
    content_ = release_bytes(20000);
  }
  std::filesystem::path folder() const { return dir_ / "velmora-software" / kProduct / "updates"; }
  std::filesystem::path target() const { return folder() / kName; }

  // The URL in the record needs the host of a running server, so the server is created before the
  // record. Size and digest are taken from content_ at this moment; changing content_ afterwards
  // would make a correct answer fail. The caller owns the server and has to keep it while it
  // downloads.
  std::unique_ptr<HttpsServer> serve(HttpsServer::Handler handler) {
    auto server = std::make_unique<HttpsServer>(test::trusted_server_identity(), std::move(handler));
    test::test_endpoints().download_host = server->host();
    record_ = Download{"0.1.6",
                       kName,
                       content_.size(),
                       test::sha256_hex(content_),
                       fmt::format("https://{}/downloads/{}/{}", server->host(), kProduct, kName),
                       "linux-x64",
                       "x86_64",
                       "appimage"};
    return server;
  }
  // The default argument is evaluated anew at each call, so progress is timed from the call unless
  // a test passes its own start.
  rk::expected<std::filesystem::path, std::string> download(Clock::time_point started = Clock::now()) {
    progress_ = DownloadProgress{record_.size, started, &sink_};
    return download_release(kProduct, record_, progress_);
  }
  // Holds after success and after failure alike: temporary files are gone, while the lock file
  // stays in the folder.
  void expect_no_leftovers() {
    EXPECT_TRUE(test::temp_names(folder()).empty());
    EXPECT_TRUE(std::filesystem::exists(folder() / "download.lock"));
  }

  test::TempDir dir_;
  test::ScopedEnv env_;
  std::string content_;
  Download record_;
  DownloadProgress progress_;
  RecordingSink sink_;
};

TEST_F(ReleaseDownload, StoresTheVerifiedFileWithOrWithoutADeclaredLength) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "Content-Length");
    // Without this the second round would find the verified file of the first and return it
    // without a request.
    std::filesystem::remove_all(folder());
    auto server = serve([&](ServerConnection& c) {
      if (!chunked) {
        c.respond(200, "OK", content_);
        return;
      }
      c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
      // The last piece is shorter: after six chunks of 3000 bytes, substr cuts the seventh to the
      // remaining 2000.
      for (std::size_t at = 0; at < content_.size(); at += 3000)
        c.send_chunk(std::string_view(content_).substr(at, 3000));
      // A chunk of length zero marks the end of a chunked body.
      c.send_chunk("");
    });
    const auto path = download();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, target());
    EXPECT_EQ(test::read_bytes(target()), content_);
    // Readable and writable by the owner alone.
    EXPECT_EQ(test::file_mode(target()), 0600u);
    ASSERT_FALSE(sink_.publications().empty());
    EXPECT_EQ(sink_.publications().back().done, content_.size());
    EXPECT_EQ(sink_.publications().back().total, content_.size());
    expect_no_leftovers();
  }
}

TEST_F(ReleaseDownload, RefusesAnswersThatDoNotMatchTheRecord) {
  struct Case {
    const char* name;
    std::function<void(ServerConnection&, const std::string&)> answer;
    std::string_view error;
    // True where the head alone is enough to refuse the answer, so no body byte may be counted as
    // progress.
    bool nothing_written;
  };
  // Sends no length, so a wrong size or digest can show up only while the body is read. A body of
  // 20001 bytes goes out as 10000 and 10001; the pause gives the first half time to be handled on
  // its own.
  const auto chunked = [](ServerConnection& c, std::string_view body) {
    c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
    const std::size_t half = body.size() / 2;
    c.send_chunk(body.substr(0, half));
    c.pause(std::chrono::milliseconds(20));
    c.send_chunk(body.substr(half));
    c.send_chunk("");
  };
  const std::vector<Case> cases = {
      {"declared length one byte long",
       [](ServerConnection& c, const std::string& body) {
         // The answer is consistent in itself, 20001 bytes declared and sent, so the refusal comes
         // from comparing the length with the record.
         c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size() + 1)});
         c.send(body + "x");
       },
       kUnexpectedResponse, true},
      {"declared length one byte short",
       [](ServerConnection& c, const std::string& body) { c.respond(200, "OK", body.substr(1)); }, kUnexpectedResponse,
       true},
      {"302", [](ServerConnection& c, const std::string& body) { c.respond(302, "Found", body, {"Location: /x"}); },
       kUnexpectedResponse, true},
      {"304", [](ServerConnection& c, const std::string&) { c.send_head(304, "Not Modified"); }, kUnexpectedResponse,
       true},
      {"500", [](ServerConnection& c, const std::string& body) { c.respond(500, "Oops", body); }, kUnexpectedResponse,
       true},
      {"body one byte long", [&](ServerConnection& c, const std::string& body) { chunked(c, body + "x"); },
       kLargerThanRecord, false},
      {"body one byte short", [&](ServerConnection& c, const std::string& body) { chunked(c, body.substr(1)); },
       kDigestMismatch, false},
      {"wrong digest",
       [&](ServerConnection& c, const std::string& body) {
         std::string changed = body;
         // Flips one bit in the first half and leaves the size at 20000, so nothing but the digest
         // can give it away.
         changed[100] ^= 1;
         chunked(c, changed);
       },
       kDigestMismatch, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.clear();
    auto server = serve([&](ServerConnection& conn) { c.answer(conn, content_); });
    // An earlier file of the same name and size that does not verify.
    std::filesystem::create_directories(folder());
    // Same size as the record but another digest, so the cached file is not accepted and the
    // download has to go ahead.
    const std::string earlier = release_bytes(content_.size()).replace(0, 5, "stale");
    test::write_bytes(target(), earlier, 0600);

    // A start one second back means the progress interval has already passed when the first bytes
    // arrive, so they are published without waiting.
    const auto result = download(Clock::now() - std::chrono::seconds(1));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(test::read_bytes(target()), earlier) << "the earlier file stays until a download verifies";
    // One request for each answer: no second try, and the 302 is not followed.
    EXPECT_EQ(server->targets().size(), 1u);
    const auto published = sink_.publications();
    if (c.nothing_written) {
      EXPECT_TRUE(published.empty());
    } else {
      // The first half was published at once; the chunk that passed the
      // size never was.
      ASSERT_FALSE(published.empty());
      // For the body of 20001 bytes this means that the count never goes above the recorded 20000.
      EXPECT_LE(published.back().done, content_.size());
    }
    expect_no_leftovers();
  }
}

TEST_F(ReleaseDownload, AVerifiedCachedFileIsReturnedWithoutARequest) {
  // The server would answer correctly, so an empty request list shows that the cache was used. The
  // call is also what fills record_.
  auto server = serve([&](ServerConnection& c) { c.respond(200, "OK", content_); });
  std::filesystem::create_directories(folder());
  test::write_bytes(target(), content_, 0600);
  const auto path = download();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_TRUE(server->targets().empty());
  EXPECT_TRUE(sink_.publications().empty());
  EXPECT_EQ(sink_.repaints(), 0);
}

// The first download is held in the middle of its body while a child process tries the same one.
// The second has to report that it is busy instead of waiting for the first.
TEST_F(ReleaseDownload, ASecondProcessFailsAtOnceWhileTheLockIsHeld) {
  std::atomic<bool> release_body{false};
  auto server = serve([&](ServerConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", content_.size())});
    c.send(std::string_view(content_).substr(0, 100));
    // Holds the body back until the test lets go, but for 500 pauses of 10 ms, about 5 seconds, at
    // most, so a failed assertion cannot hang the test.
    for (int i = 0; i < 500 && !release_body.load(); ++i) c.pause(std::chrono::milliseconds(10));
    c.send(std::string_view(content_).substr(100));
  });
  const Download record = record_;
  auto first = std::async(std::launch::async, [&] { return download(); });
  // Once the request has arrived the first download is under way and is expected to hold the lock.
  // Starting the child earlier would leave open which of the two gets it.
  for (int i = 0; i < 500 && server->targets().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server->targets().size(), 1u);

  const auto start = Clock::now();
  const std::string second = test::run_in_child([&] {
    // The child uses its own sink and progress, since those of the fixture belong to the download
    // that is still running.
    RecordingSink sink;
    DownloadProgress progress{record.size, Clock::now(), &sink};
    auto result = download_release(kProduct, record, progress);
    return result ? std::string("downloaded") : result.error();
  });
  EXPECT_EQ(second, kDownloadBusy);
  // Well below the 5 seconds for which the first download can be held, so waiting for the lock
  // would fail here.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

  // Has to come before get(), which would otherwise block until the server's own limit runs out.
  release_body = true;
  const auto result = first.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(test::read_bytes(target()), content_);
}

TEST_F(ReleaseDownload, PublishesAtMostEvery120MsAndOnceMoreAtTheEnd) {
  auto server = serve([&](ServerConnection& c) {
    c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
    // 25 chunks with 20 ms after each stretch the body over at least 500 ms, time for several
    // intervals.
    for (std::size_t at = 0; at < content_.size(); at += 800) {
      c.send_chunk(std::string_view(content_).substr(at, 800));
      c.pause(std::chrono::milliseconds(20));
    }
    c.send_chunk("");
  });
  const Clock::time_point started = Clock::now();
  const auto path = download(started);
  ASSERT_TRUE(path.has_value()) << path.error();
  const auto published = sink_.publications();
  ASSERT_GE(published.size(), 2u);
  EXPECT_EQ(sink_.repaints(), static_cast<int>(published.size()));
  // The interval counts from the start of the download too, so the first report is not immediate.
  EXPECT_GE(published.front().at - started, kProgressInterval);
  // Leaves out the last publication, which is sent at the end however short the time since the one
  // before.
  for (std::size_t i = 1; i + 1 < published.size(); ++i) {
    EXPECT_GE(published[i].at - published[i - 1].at, kProgressInterval) << i;
    EXPECT_GT(published[i].done, published[i - 1].done);
  }
  EXPECT_EQ(published.back().done, content_.size());
}

TEST_F(ReleaseDownload, AStalledBodyEndsAtTheReadTimeOut) {
  // Far below the 10 seconds for which the server stalls, so an end within 5 seconds comes from
  // the time-out and not from the server hanging up.
  test::test_endpoints().read_timeout = std::chrono::milliseconds(600);
  auto server = serve([&](ServerConnection& c) {
    c.send_head(200, "OK", {fmt::format("Content-Length: {}", content_.size())});
    c.send(std::string_view(content_).substr(0, 1000));
    c.pause(std::chrono::seconds(10));
  });
  const auto start = Clock::now();
  const auto result = download();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kBodyErrorText);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  expect_no_leftovers();
}

TEST_F(ReleaseDownload, CacheFolderFollowsTheXdgRule) {
  test::TempDir home;
  env_.set("HOME", home.path().string());
  // A relative or empty value counts as not set, and the folder falls back to .cache below HOME.
  for (const char* value : {"relative/cache", ""}) {
    env_.set("XDG_CACHE_HOME", std::string(value));
    EXPECT_EQ(updates_cache_dir(kProduct), home / ".cache/velmora-software/rumble-kiln/updates");
  }
  env_.set("XDG_CACHE_HOME", dir_.path().string());
  EXPECT_EQ(updates_cache_dir(kProduct), folder());
}

TEST_F(ReleaseDownload, RemovesTheCachedFileOfAVersionQuietly) {
  const SemVer version = *parse_semver("0.1.6");
  remove_cached_download(kProduct, version, 0);  // no folder: nothing happens
  std::filesystem::create_directories(folder());
  test::write_bytes(target(), "x");
  test::write_bytes(folder() / "rumble-kiln-0.1.6-windows-x64-setup.exe", "y");
  // The last argument 0 selects the Linux AppImage name. The Windows setup of the same version has
  // to survive.
  remove_cached_download(kProduct, version, 0);
  EXPECT_FALSE(std::filesystem::exists(target()));
  EXPECT_TRUE(std::filesystem::exists(folder() / "rumble-kiln-0.1.6-windows-x64-setup.exe"));
  remove_cached_download(kProduct, version, 0);  // already gone: nothing happens
}

TEST_F(ReleaseDownload, VerificationChecksTypeSizeAndDigest) {
  // Nothing is requested here; serve() is called for the record it fills.
  auto server = serve([](ServerConnection&) {});
  std::filesystem::create_directories(folder());
  test::write_bytes(folder() / "good", content_);
  EXPECT_TRUE(verify_downloaded_file(folder() / "good", record_));
  // The link leads to content with the right size and digest, so it can be refused only for being
  // a link.
  std::filesystem::create_symlink(folder() / "good", folder() / "link");
  test::write_bytes(folder() / "short", content_.substr(1));
  std::string flipped = content_;
  // Changes the very last byte, which a digest that stopped early would miss.
  flipped.back() ^= 1;
  test::write_bytes(folder() / "flipped", flipped);
  for (const char* name : {"link", "short", "flipped", "missing"})
    EXPECT_FALSE(verify_downloaded_file(folder() / name, record_)) << name;
  Download upper = record_;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (auto& ch : upper.sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_FALSE(verify_downloaded_file(folder() / "good", upper)) << "the digest text compares case-sensitively";
}

}  // namespace
}  // namespace update_kit::release
