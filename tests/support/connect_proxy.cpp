#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace quorvane::testing {
namespace {

// A CONNECT head is one line and perhaps a Host field; a client sending more is not one the tests run.
constexpr std::size_t max_head_size = 16 * 1024;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// "host:port" of a "CONNECT host:port HTTP/1.1" request line; empty for any other line.
std::string connect_target(std::string_view line) {
  constexpr std::string_view method = "CONNECT ";
  constexpr std::string_view version = " HTTP/1.1";
  if (line.size() <= method.size() + version.size() || !line.starts_with(method) || !line.ends_with(version)) {
    return {};
  }
  return std::string(line.substr(method.size(), line.size() - method.size() - version.size()));
}

}  // namespace

ConnectProxy::Descriptor& ConnectProxy::Descriptor::operator=(Descriptor&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

ConnectProxy::Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

ConnectProxy::ConnectProxy(std::uint16_t target_port, Answer answer, std::chrono::milliseconds delay)
    : target_port_(target_port),
      answer_(answer),
      delay_(delay),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (listener_.get() < 0 || ::bind(listener_.get(), generic, sizeof address) != 0 ||
      ::listen(listener_.get(), SOMAXCONN) != 0 || ::getsockname(listener_.get(), generic, &length) != 0) {
    throw std::runtime_error("test proxy: no port");
  }
  port_ = ntohs(address.sin_port);
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_CLOEXEC) != 0) throw std::runtime_error("test proxy: no pipe");
  wake_read_ = Descriptor(wake[0]);
  wake_write_ = Descriptor(wake[1]);
  acceptor_ = std::thread(&ConnectProxy::accept_connections, this);
}

ConnectProxy::~ConnectProxy() {
  wake_write_ = Descriptor();
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::connect_targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::accept_connections() {
  while (wait(listener_, POLLIN)) {
    Descriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() >= 0) connections_.emplace_back(&ConnectProxy::serve, this, std::move(client));
  }
}

void ConnectProxy::serve(Descriptor client) {
  std::string head;
  std::size_t head_end = 0;
  while ((head_end = head.find("\r\n\r\n")) == std::string::npos) {
    std::array<char, 4096> buffer;
    if (head.size() > max_head_size || !wait(client, POLLIN)) return;
    const ssize_t received = ::recv(client.get(), buffer.data(), buffer.size(), 0);
    if (received <= 0) return;
    head.append(buffer.data(), static_cast<std::size_t>(received));
  }
  const std::string target = connect_target(std::string_view(head).substr(0, head.find("\r\n")));
  if (target.empty()) {
    send_all(client, "HTTP/1.1 400 Bad Request\r\n\r\n");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
  }
  if (!pause(delay_)) return;
  if (answer_ == Answer::refuse) {
    send_all(client, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
    return;
  }
  if (!target.ends_with(":443")) {
    send_all(client, "HTTP/1.1 403 Forbidden\r\n\r\n");
    return;
  }
  const Descriptor server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = loopback(target_port_);
  if (server.get() < 0 || ::connect(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
    return;
  }
  // Whatever the client sent after the head already belongs to the tunnel.
  if (send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      send_all(server, std::string_view(head).substr(head_end + 4))) {
    tunnel(client, server);
  }
}

void ConnectProxy::tunnel(const Descriptor& client, const Descriptor& server) const {
  std::array<pollfd, 3> watched{{{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}}};
  const std::array<const Descriptor*, 2> other_side{&server, &client};
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[2].revents != 0) return;
    for (std::size_t side = 0; side < 2; ++side) {
      if (watched[side].revents == 0) continue;
      // Either side closing ends the tunnel: both are closed when this returns.
      const ssize_t received = ::recv(watched[side].fd, buffer.data(), buffer.size(), 0);
      if (received <= 0 || !send_all(*other_side[side], {buffer.data(), static_cast<std::size_t>(received)})) return;
    }
  }
}

bool ConnectProxy::send_all(const Descriptor& to, std::string_view bytes) const {
  while (!bytes.empty()) {
    if (!wait(to, POLLOUT)) return false;
    const ssize_t sent = ::send(to.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool ConnectProxy::wait(const Descriptor& descriptor, short events) const {
  std::array<pollfd, 2> watched{{{descriptor.get(), events, 0}, {wake_read_.get(), POLLIN, 0}}};
  while (::poll(watched.data(), watched.size(), -1) < 0) {
    if (errno != EINTR) return false;
  }
  return watched[1].revents == 0;
}

bool ConnectProxy::pause(std::chrono::milliseconds delay) const {
  pollfd wake{wake_read_.get(), POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + delay;
  for (auto left = delay; left > std::chrono::milliseconds(0);
       left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
    const int ready = ::poll(&wake, 1, static_cast<int>(left.count()) + 1);
    if (ready > 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace quorvane::testing
