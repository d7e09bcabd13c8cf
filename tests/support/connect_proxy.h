#pragma once

// An HTTP proxy inside the test process, as a company network puts in front of the launcher: it answers a
// CONNECT for port 443 with "200 Connection established" and then tunnels the bytes to a local server, whatever
// host the request names. It can instead refuse every CONNECT as a proxy that wants credentials does.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::testing {

class ConnectProxy {
 public:
  enum class Answer { tunnel, refuse };

  // The tunnels lead to 127.0.0.1 on target_port. Each CONNECT is answered only after `delay`, as over a slow
  // network where setting up a connection takes its time.
  explicit ConnectProxy(std::uint16_t target_port, Answer answer = Answer::tunnel,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // The "host:port" of every CONNECT received, in arrival order.
  std::vector<std::string> connect_targets() const;

 private:
  class Descriptor {
   public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // The descriptor held before goes to `other`, which closes it.
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();
    int get() const { return fd_; }

   private:
    int fd_;
  };

  void accept_connections();
  void serve(Descriptor client);
  void tunnel(const Descriptor& client, const Descriptor& server) const;
  // Sends all of the bytes unless the peer fails or the proxy stops first.
  bool send_all(const Descriptor& to, std::string_view bytes) const;
  // Waits until the descriptor is ready for the events; false once the proxy stops.
  bool wait(const Descriptor& descriptor, short events) const;
  // Waits for this long; false once the proxy stops.
  bool pause(std::chrono::milliseconds delay) const;

  std::uint16_t target_port_;
  Answer answer_;
  std::chrono::milliseconds delay_;
  std::uint16_t port_ = 0;
  Descriptor listener_;
  // Closing the write end wakes every thread of the proxy at once: they all poll the read end.
  Descriptor wake_read_;
  Descriptor wake_write_;
  std::thread acceptor_;
  // Only the acceptor adds to it, and it is joined before they are.
  std::vector<std::thread> connections_;

  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace quorvane::testing
