#pragma once
// HTTPS and plain TCP servers on 127.0.0.1 that a test starts and stops. One
// connection is served at a time by a scripted handler; every wait is bounded
// and the server stops when it is dropped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "update-kit/tests/support/tls.hpp"

namespace update_kit::test {

class ServerConnection {
 public:
  ServerConnection(void* ssl, const std::atomic<bool>& stopping, std::string target)
      : ssl_(ssl), stopping_(stopping), target_(std::move(target)) {}
  // The request target, for example "/api/products/…?…".
  const std::string& target() const { return target_; }
  // False once the client has gone.
  bool send(std::string_view bytes);
  // A head with the status line and headers, ending in the blank line.
  bool send_head(int status, std::string_view reason, const std::vector<std::string>& headers = {});
  // A whole answer with Content-Length.
  bool respond(int status, std::string_view reason, std::string_view body,
               const std::vector<std::string>& headers = {});
  // One piece of a chunked body; an empty piece ends the body.
  bool send_chunk(std::string_view piece);
  // Sleeps, waking early when the server stops.
  void pause(std::chrono::milliseconds duration) const;

 private:
  void* ssl_;
  const std::atomic<bool>& stopping_;
  std::string target_;
};

class HttpsServer {
 public:
  using Handler = std::function<void(ServerConnection&)>;
  HttpsServer(const KeyPair& identity, Handler handler);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string host() const;
  // Request targets of the requests that completed a TLS handshake.
  std::vector<std::string> targets() const;

 private:
  void serve();

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::thread thread_;
};

// Accepts and counts TCP connections without speaking.
class PlainListener {
 public:
  PlainListener();
  ~PlainListener();
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace update_kit::test
