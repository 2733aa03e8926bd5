// The release check against HTTPS servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fmt/format.h>

#include "update-kit/release/feed.hpp"
#include "update-kit/release/http_client.hpp"
#include "update-kit/tests/support/https_server.hpp"
#include "update-kit/tests/support/sandbox.hpp"
#include "update-kit/tests/support/test_endpoints.hpp"

namespace update_kit::release {
namespace {

using test::HttpsServer;
using test::ServerConnection;

// 64 digits, the length of a SHA-256 in hex. No file is downloaded in these tests, so it need not
// match any content.
const std::string kDigest(64, 'b');

// Builds a reply that fits the request check() makes: same product, same current version, and a
// URL that ends in the given file name on the given host. Doubled braces are how fmt writes a
// single one. A change to the product, version or platform in check() has to be made here and in
// kQuery too.
std::string consistent_reply(const std::string& download_host) {
  const std::string name = "rumble-kiln-0.1.6-linux-x64.AppImage";
  return fmt::format(
      R"({{"product":"rumble-kiln","currentVersion":"0.1.5","latestVersion":"0.1.6","channel":"stable",)"
      R"("updateAvailable":true,"download":{{"version":"0.1.6","fileName":"{}","size":4096,"sha256":"{}",)"
      R"("url":"https://{}/downloads/rumble-kiln/{}","platform":"linux-x64","arch":"x86_64","kind":"appimage"}}}})",
      name, kDigest, download_host, name);
}

// Compared as plain text with the request, so the order of the parameters matters as well as their
// values.
const char* kQuery = "currentVersion=0.1.5&platform=linux-x64&arch=x86_64&channel=stable";

// Runs the whole check against a local server: serve() redirects the endpoints, check() sends the
// request, and the test looks at the result and at the targets the server saw. url() spells out
// the request address independently of the code under test, since failure texts quote it.
class ReleaseCheck : public test::EndpointsFixture {
 protected:
  // Starts a server with the trusted certificate and points the API host at it.
  std::unique_ptr<HttpsServer> serve(HttpsServer::Handler handler,
                                     const test::KeyPair& identity = test::trusted_server_identity()) {
    auto server = std::make_unique<HttpsServer>(identity, std::move(handler));
    test::test_endpoints().api_host = server->host();
    // The reply names a download URL on this server, so the download host has to be the same for
    // the reply to count as consistent.
    test::test_endpoints().download_host = server->host();
    return server;
  }
  std::string url(const HttpsServer& server) const {
    return fmt::format("https://{}/api/products/rumble-kiln/updates/latest?{}", server.host(), kQuery);
  }
  // The 0 picks the first platform row, which is linux-x64 with x86_64, as the query test shows.
  static ReleaseCheckResult check() { return check_latest_release("rumble-kiln", "0.1.5", 0); }
};

TEST_F(ReleaseCheck, ConsistentReplyGivesTheUpdateAndAsksInQueryOrder) {
  std::string body;
  // The handler keeps a reference to body, because the reply needs the host, which is known only
  // once the server exists. The text therefore has to be filled in before check() is called.
  auto server = serve([&body](ServerConnection& c) { c.respond(200, "OK", body); });
  body = consistent_reply(server->host());
  const auto result = check();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(result));
  EXPECT_EQ(std::get<UpdateAvailable>(result).download.sha256, kDigest);
  EXPECT_EQ(server->targets(),
            std::vector<std::string>{std::string("/api/products/rumble-kiln/updates/latest?") + kQuery});
}

// Form encoding differs from plain percent encoding: a space becomes a plus sign, a real plus sign
// becomes %2B, and the tilde is escaped as %7E.
TEST_F(ReleaseCheck, QueryValuesAreFormEncoded) {
  const auto& row = kReleasePlatforms[0];
  EXPECT_EQ(release_check_url("rumble-kiln", "1.0.0-rc 1+a/b~", row),
            "https://" + test::test_endpoints().api_host +
                "/api/products/rumble-kiln/updates/latest?currentVersion=1.0.0-rc+1%2Ba%2Fb%7E"
                "&platform=linux-x64&arch=x86_64&channel=stable");
}

// A reply of exactly kMaxReplyBytes is accepted and one byte more is refused, whether the body is
// sent at once or in pieces of 1000 bytes.
TEST_F(ReleaseCheck, BodySizeLimitIsExactAndHoldsForOneWriteAndForMany) {
  for (const bool one_write : {true, false}) {
    for (const std::size_t size : {kMaxReplyBytes, kMaxReplyBytes + 1}) {
      SCOPED_TRACE(fmt::format("{} bytes, {}", size, one_write ? "one write" : "many writes"));
      std::string body;
      auto server = serve([&](ServerConnection& c) {
        c.send_head(200, "OK", {fmt::format("Content-Length: {}", body.size())});
        if (one_write) {
          c.send(body);
        } else {
          for (std::size_t at = 0; at < body.size(); at += 1000) c.send(std::string_view(body).substr(at, 1000));
        }
      });
      body = consistent_reply(server->host());
      // Padding brings the body to the wanted size while the JSON stays the same, so the size
      // alone decides between the two results.
      body.append(size - body.size(), ' ');  // trailing white space is allowed
      const auto result = check();
      if (size == kMaxReplyBytes) {
        EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(result));
      } else {
        ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
        EXPECT_EQ(std::get<CheckFailure>(result).text, kSizeLimitExceeded);
      }
    }
  }
}

// Statuses of 400 and above fail whatever the body says, as 503 with a good reply shows. For the
// lower ones here the body decides: 301 with a consistent reply gives the update, with other text
// an error. The message uses the standard name of the status and not the server's words, so
// "Nowhere" turns into "Not Found".
TEST_F(ReleaseCheck, StatusesAreTakenAsTheyCome) {
  struct Case {
    int status;
    const char* reason;
    bool consistent_body;
    const char* expected;  // empty: the update; "{url}" stands for the request URL
  };
  const Case cases[] = {
      {302, "Found", false, "The update service returned inconsistent release information."},
      {301, "Moved Permanently", false, "The update service returned inconsistent release information."},
      {301, "Moved Permanently", true, ""},
      {204, "No Content", false, "The update service returned inconsistent release information."},
      {202, "Accepted", true, ""},
      {404, "Nowhere", false, "HTTP status client error (404 Not Found) for url ({url})"},
      {451, "Blocked", false, "HTTP status client error (451 Unavailable For Legal Reasons) for url ({url})"},
      {499, "Odd", false, "HTTP status client error (499 <unknown status code>) for url ({url})"},
      {503, "Busy", true, "HTTP status server error (503 Service Unavailable) for url ({url})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::string body;
    auto server = serve([&](ServerConnection& conn) {
      // Sent with each status, so a client that followed it would show up as a second request.
      const std::vector<std::string> headers = {"Location: /elsewhere"};
      // A 204 answer has no body by definition, so just the head goes out.
      if (c.status == 204) {
        conn.send_head(c.status, c.reason, headers);
      } else {
        conn.respond(c.status, c.reason, body, headers);
      }
    });
    body = c.consistent_body ? consistent_reply(server->host()) : std::string("moved");
    const auto result = check();
    if (std::string_view(c.expected).empty()) {
      EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(result));
    } else {
      ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
      std::string expected = c.expected;
      // The address has to be filled in here because each case gets a new server. The 5 is the
      // length of the placeholder; texts without one stay unchanged.
      if (const auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url(*server));
      EXPECT_EQ(std::get<CheckFailure>(result).text, expected);
    }
    EXPECT_EQ(server->targets().size(), 1u) << "a redirect must not be followed";
  }
}

// OpenSSL finds a root in a certificate folder by its file name, the hash of the subject in eight
// hex digits followed by a number, .0 for the first. Without this name the SSL_CERT_DIR case would
// fail for the wrong reason, as the root would not be found at all.
std::string subject_hash_name(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  const unsigned long hash = X509_subject_name_hash(cert);
  X509_free(cert);
  BIO_free(bio);
  return fmt::format("{:08x}.0", hash);
}

// The first four cases use an unknown authority, three of them with its root offered through a
// variable that OpenSSL or curl programs commonly read. The last two come from the trusted
// authority, so the dates or the address alone must cause the refusal.
TEST_F(ReleaseCheck, TrustsOnlyTheCompiledInRoots) {
  const test::TestAuthority stranger("stranger root");
  test::TempDir dir;
  test::write_bytes(dir / "stranger.pem", stranger.cert_pem());
  std::filesystem::create_directory(dir / "certs");
  test::write_bytes(dir / "certs" / subject_hash_name(stranger.cert_pem()), stranger.cert_pem());

  struct Case {
    const char* name;
    test::KeyPair identity;
    const char* variable;  // pointed at the stranger's root
    std::string value;
  };
  const std::vector<Case> cases = {
      {"another authority", stranger.issue(), nullptr, ""},
      {"another authority, SSL_CERT_FILE", stranger.issue(), "SSL_CERT_FILE", (dir / "stranger.pem").string()},
      {"another authority, SSL_CERT_DIR", stranger.issue(), "SSL_CERT_DIR", (dir / "certs").string()},
      {"another authority, CURL_CA_BUNDLE", stranger.issue(), "CURL_CA_BUNDLE", (dir / "stranger.pem").string()},
      {"expired certificate", test::trusted_authority().issue({"127.0.0.1", -7200, -3600}), nullptr, ""},
      {"certificate for another address", test::trusted_authority().issue({"127.0.0.2"}), nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv env;
    if (c.variable != nullptr) env.set(c.variable, c.value);
    auto server = serve([](ServerConnection& conn) { conn.respond(200, "OK", "{}"); }, c.identity);
    const auto result = check();
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
    // The text is the same as when no connection can be made; it does not say that the certificate
    // was the reason.
    EXPECT_EQ(std::get<CheckFailure>(result).text, "error sending request for url (" + url(*server) + ")");
    // The handshake fails before any HTTP is sent, so the server never learns what was asked for.
    EXPECT_TRUE(server->targets().empty());
  }
}

// A plain http address is refused while the request is being built, before any connection. The
// second host ends in .invalid, a name reserved so that it never resolves.
TEST_F(ReleaseCheck, RefusesPlainHttpAndReservedHostsBeforeConnecting) {
  test::PlainListener listener;
  auto client = build_update_http_client();
  ASSERT_TRUE(client.has_value());
  const std::string plain = fmt::format("http://127.0.0.1:{}/api/products/rumble-kiln/updates/latest", listener.port());
  const auto refused = client->get(plain, std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "builder error for url (" + plain + ")");

  const std::string reserved = "https://updates.velmora-software.invalid/api/products/rumble-kiln/updates/latest";
  const auto unresolved = client->get(reserved, std::nullopt, {});
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_EQ(unresolved.error(), "error sending request for url (" + reserved + ")");

  // Gives a connection that was started late the time to arrive, or the count of zero would prove
  // little.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(ReleaseCheck, GoesThroughTheProxyOfTheStandardVariables) {
  std::string body;
  auto server = serve([&body](ServerConnection& c) { c.respond(200, "OK", body); });
  body = consistent_reply(server->host());
  // The real server is running and would answer correctly, so a failure shows that the request
  // took the way through the proxy.
  test::PlainListener proxy;  // accepts and hangs up: the request cannot pass
  const std::string proxy_url = fmt::format("http://127.0.0.1:{}", proxy.port());
  for (const char* variable : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(variable);
    test::ScopedEnv env;
    env.set(variable, proxy_url);
    // The count runs on over all three variables, so each round compares with its own starting
    // value.
    const int before = proxy.accepted();
    const auto through_proxy = check();
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(through_proxy));
    EXPECT_EQ(std::get<CheckFailure>(through_proxy).text, "error sending request for url (" + url(*server) + ")");
    EXPECT_GT(proxy.accepted(), before);
    // The proxy variable is still set at this point, so success means that the exception for the
    // address took precedence.
    env.set("NO_PROXY", "127.0.0.1");
    EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(check())) << "NO_PROXY names the exceptions";
  }
}

TEST_F(ReleaseCheck, NoServerIsASendingError) {
  std::uint16_t port = 0;
  {
    test::PlainListener closed;  // a port that was just free
    port = closed.port();
  }
  // No server exists here, so url() cannot be used and the expected address is written out with
  // the port.
  test::test_endpoints().api_host = fmt::format("127.0.0.1:{}", port);
  const auto result = check();
  ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
  EXPECT_EQ(
      std::get<CheckFailure>(result).text,
      fmt::format("error sending request for url (https://127.0.0.1:{}/api/products/rumble-kiln/updates/latest?{})",
                  port, kQuery));
}

// The time-out covers the whole exchange, from connecting to the last byte. Which message appears
// depends on how far it got: with a head received it is a body error, without one a sending error.
TEST_F(ReleaseCheck, StallsEndAtTheTotalTimeOut) {
  test::test_endpoints().check_timeout = std::chrono::milliseconds(1500);
  for (const bool head_sent : {true, false}) {
    SCOPED_TRACE(head_sent ? "stalled body" : "stalled head");
    auto server = serve([&](ServerConnection& c) {
      if (head_sent) {
        // Declares 5000 bytes but sends 11, so the client keeps waiting for the rest.
        c.send_head(200, "OK", {"Content-Length: 5000"});
        c.send("{\"product\":");
      }
      c.pause(std::chrono::seconds(10));
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = check();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(std::holds_alternative<CheckFailure>(result));
    EXPECT_EQ(std::get<CheckFailure>(result).text,
              head_sent ? std::string(kBodyErrorText) : "error sending request for url (" + url(*server) + ")");
    // The lower bound shows that the time-out was waited for, with 100 ms of slack. The upper one
    // lies below the server's pause of 10 seconds, so it was not the server that ended the wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    EXPECT_LT(elapsed, std::chrono::seconds(8));
  }
}

}  // namespace
}  // namespace update_kit::release
