/*
 * Runs each loopback server on a background thread of its own. The constructor opens the listening
 * socket before starting the thread, which accepts in short waits until `stopping_` is set, and
 * the destructor sets that flag, joins and only then closes the socket. For HTTPS, the thread
 * completes the handshake, reads the request head, records its target under the mutex and hands
 * the connection to the handler. The handler runs on that thread, so destruction waits for it to
 * return.
 */
#include "update-kit/tests/support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <fmt/format.h>

namespace update_kit::test {
namespace {

int listen_loopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname() reads back below.
  addr.sin_port = 0;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits for a connection for at most 50 ms; -1 when none came.
int accept_briefly(int listen_fd) {
  pollfd p{listen_fd, POLLIN, 0};
  // A timeout gives 0 and an error gives a negative value. Both become -1, so the accept loops get
  // to check `stopping_` again.
  if (::poll(&p, 1, 50) <= 0) return -1;
  return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void set_socket_timeouts(int fd) {
  // Each blocking read or write gives up after 5 seconds, so a silent client cannot hold up the
  // join in the destructor for good.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

bool ServerConnection::send(std::string_view bytes) {
  auto* ssl = static_cast<SSL*>(ssl_);
  // An empty view skips the loop, so an empty body counts as sent without calling SSL_write with
  // zero bytes.
  while (!bytes.empty()) {
    const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ServerConnection::send_head(int status, std::string_view reason, const std::vector<std::string>& headers) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\n", status, reason);
  for (const auto& h : headers) head += h + "\r\n";
  head += "\r\n";
  return send(head);
}

bool ServerConnection::respond(int status, std::string_view reason, std::string_view body,
                               const std::vector<std::string>& headers) {
  std::vector<std::string> all = headers;
  // The length is derived from `body`, so callers must not pass a Content-Length of their own.
  all.push_back(fmt::format("Content-Length: {}", body.size()));
  return send_head(status, reason, all) && send(body);
}

bool ServerConnection::send_chunk(std::string_view piece) {
  // The size is in hex: 26 bytes start with "1a". An empty piece gives "0\r\n\r\n", the end of the
  // body.
  return send(fmt::format("{:x}\r\n", piece.size())) && send(piece) && send("\r\n");
}

void ServerConnection::pause(std::chrono::milliseconds duration) const {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (!stopping_.load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

HttpsServer::HttpsServer(const KeyPair& identity, Handler handler) : handler_(std::move(handler)) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(identity.cert_pem.data(), static_cast<int>(identity.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (ctx == nullptr || cert == nullptr || key == nullptr || SSL_CTX_use_certificate(ctx, cert) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, key) != 1)
    throw std::runtime_error("cannot set up the test TLS server");
  // The context holds its own references to certificate and key, so these can be released.
  X509_free(cert);
  EVP_PKEY_free(key);
  ctx_ = ctx;
  // Listening starts before the constructor returns, so port() is valid and an early client waits
  // in the backlog.
  listen_fd_ = listen_loopback(port_);
  thread_ = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string HttpsServer::host() const { return fmt::format("127.0.0.1:{}", port_); }

std::vector<std::string> HttpsServer::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void HttpsServer::serve() {
  while (!stopping_.load()) {
    const int fd = accept_briefly(listen_fd_);
    if (fd < 0) continue;
    set_socket_timeouts(fd);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buffer[4096];
      // Reads up to the blank line or about 64 KiB. A request body is not waited for.
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      if (head.find("\r\n\r\n") != std::string::npos) {
        // For "GET /a HTTP/1.1" the first space is at 3, so `start` is 4 and the target is the two
        // characters up to the space at 6.
        const std::size_t start = head.find(' ') + 1;
        const std::string target = head.substr(start, head.find(' ', start) - start);
        {
          // Recorded before the handler runs, so a client that has its answer finds the target
          // listed. The lock is released first, so a slow handler does not block targets().
          std::lock_guard lock(mutex_);
          targets_.push_back(target);
        }
        ServerConnection connection(ssl, stopping_, target);
        handler_(connection);
        SSL_shutdown(ssl);
      }
    }
    // OpenSSL's error queue belongs to the thread, so leftovers from a failed handshake would
    // otherwise reach the next connection.
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
  }
}

PlainListener::PlainListener() {
  listen_fd_ = listen_loopback(port_);
  thread_ = std::thread([this] {
    while (!stopping_.load()) {
      const int fd = accept_briefly(listen_fd_);
      if (fd < 0) continue;
      // Counted before the close, so a client that sees the connection end is already included.
      ++accepted_;
      ::close(fd);
    }
  });
}

PlainListener::~PlainListener() {
  stopping_ = true;
  thread_.join();
  ::close(listen_fd_);
}

}  // namespace update_kit::test
