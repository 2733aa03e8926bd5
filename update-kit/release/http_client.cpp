/*
 * Performs one blocking HTTPS GET with libcurl, trusting only the root certificates supplied by
 * the endpoints. Building a client initialises libcurl once per process and shares the parsed
 * roots; get then checks the address, sets up a fresh handle and runs the transfer. The header,
 * body and progress callbacks share one Transfer on get's stack and hand the head and each chunk
 * to the caller's handlers. A handler stops the transfer by returning a text, and that text
 * becomes the error. Other failures are told apart by whether the head had arrived.
 */
#include "update-kit/release/http_client.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "update-kit/release/endpoints.hpp"

namespace update_kit::release {

std::string_view http_reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // The empty result tells http_status_error_text to write its placeholder instead.
    default: return {};
  }
}

std::string http_status_error_text(long status, std::string_view url) {
  // Meant for 400 to 599: 404 gives "HTTP status client error (404 Not Found) for url (...)", and
  // 500 upwards says "server".
  const std::string_view kind = status < 500 ? "client" : "server";
  const std::string_view reason = http_reason_phrase(status);
  return fmt::format("HTTP status {} error ({} {}) for url ({})", kind, status,
                     reason.empty() ? std::string_view("<unknown status code>") : reason, url);
}

// The compiled-in roots, parsed once into certificates; each connection gets
// a fresh certificate store holding exactly these.
struct UpdateHttpClient::Roots {
  // Owned here and freed by the destructor, so Roots is handed round by shared_ptr and must not be
  // copied.
  std::vector<X509*> certificates;
  ~Roots() {
    for (X509* cert : certificates) X509_free(cert);
  }
};

namespace {

std::string builder_error(std::string_view url) { return fmt::format("builder error for url ({})", url); }
std::string sending_error(std::string_view url) { return fmt::format("error sending request for url ({})", url); }

// Reads certificates one after another until none can be read. Returns null when there are none,
// so a client is never built with an empty set of roots.
std::shared_ptr<const UpdateHttpClient::Roots> parse_roots(std::string_view pem) {
  auto roots = std::make_shared<UpdateHttpClient::Roots>();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return nullptr;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) roots->certificates.push_back(cert);
  // The read that ends the loop leaves an error in OpenSSL's queue for this thread; left there, it
  // could be taken for the failure of a later call.
  ERR_clear_error();
  BIO_free(bio);
  if (roots->certificates.empty()) return nullptr;
  return roots;
}

// Replaces whatever store libcurl or OpenSSL set up with one that holds only
// our roots, so SSL_CERT_FILE, SSL_CERT_DIR and the system bundle never count.
CURLcode install_roots(CURL*, void* ssl_ctx, void* user) {
  const auto* roots = static_cast<const UpdateHttpClient::Roots*>(user);
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return CURLE_OUT_OF_MEMORY;
  for (X509* cert : roots->certificates) {
    // The store takes its own reference to each certificate, so freeing a store leaves the shared
    // roots intact for other connections.
    if (X509_STORE_add_cert(store, cert) != 1) {
      X509_STORE_free(store);
      return CURLE_SSL_CACERT_BADFILE;
    }
  }
  // The context takes ownership of the store and releases the one it had. For that reason the
  // store is freed here only on the failure path above.
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
  return CURLE_OK;
}

// Letter case and trailing dots do not change which host is meant, so both are removed first:
// "Updates.INVALID." is compared as "updates.invalid". The dot in the suffix keeps "myinvalid"
// from matching, and the length test asks for something before it.
bool host_is_reserved_invalid(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host == "invalid" || (host.size() > 8 && host.ends_with(".invalid"));
}

// State of a single get call, reached by the callbacks through a raw pointer. It must therefore
// outlive curl_easy_perform. A filled stop_text means a handler refused to go on.
struct Transfer {
  const UpdateHttpClient::Handlers* handlers = nullptr;
  std::chrono::steady_clock::time_point last_data;
  std::chrono::milliseconds read_timeout{0};
  CURL* curl = nullptr;
  long status = 0;
  std::optional<std::uint64_t> content_length;
  bool chunked_or_encoded = false;
  bool head_done = false;
  bool read_timed_out = false;
  std::optional<std::string> stop_text;
};

// Only the line is lowered, so the prefix must be given in lower case.
bool starts_with_ci(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

// Line ends are removed at the back only, which is enough to turn the "\r\n" that closes a head
// into an empty string.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Marks the head complete and asks the caller whether to go on.
bool finish_head(Transfer& t) {
  // Set before the handler runs, so a refused head still counts as received and is not reported
  // twice.
  t.head_done = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  t.status = status;
  // A body sent with a transfer encoding has no length known in advance, so any Content-Length
  // beside it is withheld from the handler.
  ResponseHead head{status, t.chunked_or_encoded ? std::nullopt : t.content_length};
  if (t.handlers->on_head) {
    if (auto stop = t.handlers->on_head(head)) {
      t.stop_text = std::move(stop);
      return false;
    }
  }
  return true;
}

// libcurl passes one header line per call. Returning anything but n makes it abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t.last_data = std::chrono::steady_clock::now();
  const std::string_view line(data, n);
  // A status line opens a new head, so values left from an interim head are forgotten.
  if (line.starts_with("HTTP/")) {
    t.content_length.reset();
    t.chunked_or_encoded = false;
  } else if (starts_with_ci(line, "content-length:")) {
    const std::string_view value = trim(line.substr(15));
    std::uint64_t length = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), length);
    // The number must fill the whole value: "12a" stops at the 'a' and an overflow sets ec, and
    // both leave the length unknown.
    if (r.ec == std::errc() && r.ptr == value.data() + value.size()) t.content_length = length;
  } else if (starts_with_ci(line, "transfer-encoding:")) {
    t.chunked_or_encoded = true;
  } else if (trim(line).empty()) {
    // The blank line ends a head. After a 100 the callback just returns and waits for the next
    // head, while 101 counts as final.
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx head is followed by the real one.
    if (status >= 100 && status < 200 && status != 101) return n;
    if (!finish_head(t)) return 0;
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Each piece restarts the read time-out, so a slow transfer goes on as long as data keeps
  // arriving.
  t.last_data = std::chrono::steady_clock::now();
  // Makes sure the handler has judged the head before it sees body bytes.
  if (!t.head_done && !finish_head(t)) return 0;
  if (t.handlers->on_chunk) {
    if (auto stop = t.handlers->on_chunk(std::string_view(data, n))) {
      t.stop_text = std::move(stop);
      return 0;
    }
  }
  return n;
}

// libcurl calls this often during a transfer and about once a second while
// nothing arrives: the read time-out is measured from the last data seen.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (std::chrono::steady_clock::now() - t.last_data > t.read_timeout) {
    t.read_timed_out = true;
    // A non-zero result makes libcurl abort; get then chooses the error text by how far the answer
    // had come.
    return 1;
  }
  return 0;
}

struct CurlHandle {
  CURL* curl = curl_easy_init();
  ~CurlHandle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

struct CurlUrl {
  CURLU* url = curl_url();
  ~CurlUrl() {
    if (url != nullptr) curl_url_cleanup(url);
  }
};

}  // namespace

rk::expected<UpdateHttpClient, std::string> build_update_http_client() {
  static std::once_flag global_init;
  static CURLcode global_result = CURLE_OK;
  // Runs once however many threads build clients. The result is kept, so after a failed
  // initialisation each later call fails as well.
  std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_result != CURLE_OK) return rk::unexpected(std::string("builder error"));
  // The roots are the same for the life of the process.
  static std::mutex roots_mutex;
  // Guarded by roots_mutex together with cached_pem. A client holds its own reference, so
  // replacing the cached roots does not affect a transfer already running.
  static std::shared_ptr<const UpdateHttpClient::Roots> cached;
  static std::string_view cached_pem;
  std::lock_guard lock(roots_mutex);
  const std::string_view pem = update_endpoints().root_certificates_pem;
  // Compares the address and length of the text, not its content, so the text must stay in place
  // unchanged. After a failed parse cached is null and the next call tries again.
  if (!cached || cached_pem.data() != pem.data() || cached_pem.size() != pem.size()) {
    cached = parse_roots(pem);
    cached_pem = pem;
  }
  if (!cached) return rk::unexpected(std::string("builder error"));
  return UpdateHttpClient(cached);
}

rk::expected<void, std::string> UpdateHttpClient::get(const std::string& url,
                                                      std::optional<std::chrono::milliseconds> total_timeout,
                                                      const Handlers& handlers) const {
  // The address is checked before any connection: https only, and never a
  // host under the reserved .invalid domain, which must not be looked up.
  {
    CurlUrl parsed;
    if (parsed.url == nullptr || curl_url_set(parsed.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
      return rk::unexpected(std::string("builder error"));
    char* scheme = nullptr;
    char* host = nullptr;
    const bool have_scheme = curl_url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    const bool have_host = curl_url_get(parsed.url, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    // The tests read the strings libcurl allocated, so their results are stored before the strings
    // are freed.
    const bool https = have_scheme && std::string_view(scheme) == "https";
    const bool reserved = have_host && host_is_reserved_invalid(host);
    curl_free(scheme);
    curl_free(host);
    if (!https || !have_host) return rk::unexpected(builder_error(url));
    // Gives the same text as a connection that failed, though no look-up was made.
    if (reserved) return rk::unexpected(sending_error(url));
  }

  const UpdateEndpoints& endpoints = update_endpoints();
  CurlHandle handle;
  if (handle.curl == nullptr) return rk::unexpected(builder_error(url));
  CURL* c = handle.curl;
  Transfer t;
  t.handlers = &handlers;
  t.curl = c;
  t.read_timeout = endpoints.read_timeout;
  // Starts the read time-out now, so the wait for the connection and the first byte counts too.
  // Left at its default, the first progress call could already see a time-out.
  t.last_data = std::chrono::steady_clock::now();

  // Once one option is refused, the rest are skipped and nothing is sent, so a transfer never runs
  // with part of these settings.
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  // A redirect is reported to on_head as its own status. Following it would reach an address that
  // the checks above have not seen.
  ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  // Keeps libcurl from using signals for time-outs, which is needed when transfers run on worker
  // threads.
  ok = ok && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoints.connect_timeout.count())) == CURLE_OK;
  if (total_timeout)
    ok = ok && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout->count())) == CURLE_OK;
  // The two settings work together: this one checks the chain against our roots, the next one that
  // the certificate names the host.
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  // No bundle or folder from disk: the store is replaced by ours below.
  ok = ok && curl_easy_setopt(c, CURLOPT_CAINFO, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, install_roots) == CURLE_OK;
  // The cast only satisfies the interface; install_roots turns the pointer back to const. The
  // client's roots_ keeps the object alive during the transfer.
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<Roots*>(roots_.get())) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
  // Progress calls are off by default; without this on_progress never runs and the read time-out
  // has no effect.
  ok = ok && curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  if (!ok) return rk::unexpected(builder_error(url));

  const CURLcode result = curl_easy_perform(c);
  // Looked at before the result, since libcurl reports a refusal by a handler only as a general
  // write error and the handler's text says why.
  if (t.stop_text) return rk::unexpected(std::move(*t.stop_text));
  // finish_head returns false only after setting stop_text, so reading the text below is valid.
  if (result == CURLE_OK) {
    // A body-less answer still has a head to report.
    if (!t.head_done && !finish_head(t)) return rk::unexpected(std::move(*t.stop_text));
    return {};
  }
  // A connection lost before the head ended is a sending error; one cut halfway through the body
  // gives kBodyErrorText.
  if (!t.head_done) return rk::unexpected(sending_error(url));
  return rk::unexpected(std::string(kBodyErrorText));
}

}  // namespace update_kit::release
