// A tiny HTTP server on 127.0.0.1 standing in for the package registry in
// black-box tests: answers every GET with a fixed status and body (optionally
// after a delay) and records the requests it saw.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuv::testutil {

// base with the entries of over added, an entry of over replacing the one of
// the same name in base.
inline std::vector<std::string> WithEnv(std::vector<std::string> base, const std::vector<std::string>& over) {
  for (const std::string& o : over) {
    std::string name = o.substr(0, o.find('='));
    bool replaced = false;
    for (std::string& b : base) {
      if (b.substr(0, b.find('=')) == name) {
        b = o;
        replaced = true;
      }
    }
    if (!replaced) base.push_back(o);
  }
  return base;
}

// fd (or -1) made close-on-exec.
inline int Cloexec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

class RegistryServer {
 public:
  RegistryServer() {
#if defined(__linux__)
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
    fd_ = Cloexec(::socket(AF_INET, SOCK_STREAM, 0));
#endif
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd_, 16) != 0) {
      std::perror("registry server: listen on 127.0.0.1");
      std::abort();
    }
    socklen_t len = sizeof(addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~RegistryServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  RegistryServer(const RegistryServer&) = delete;
  RegistryServer& operator=(const RegistryServer&) = delete;

  // What the next requests get.
  void Answer(int status, const std::string& body, std::chrono::milliseconds delay = {}) {
    std::lock_guard<std::mutex> g(mu_);
    status_ = status;
    body_ = body;
    delay_ = delay;
  }
  // The registry document naming a version ("2.3.0").
  void Latest(const std::string& version) { Answer(200, "{\"name\":\"vyr-nuv-cli\",\"version\":\"" + version + "\"}"); }

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/vyr-nuv-cli/latest"; }
  // "NUV_REGISTRY_URL=<url>"
  std::string Env() const { return "NUV_REGISTRY_URL=" + URL(); }

  // The raw request heads seen so far.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
  }
  size_t Count() const { return Requests().size(); }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
#if defined(__linux__)
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
#else
      int c = Cloexec(::accept(fd_, nullptr, nullptr));
#endif
      if (c < 0) continue;
      Serve(c);
      ::close(c);
    }
  }

  void Serve(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      ssize_t n = ::read(c, buf, sizeof(buf));
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    int status;
    std::string body;
    std::chrono::milliseconds delay;
    {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(head);
      status = status_;
      body = body_;
      delay = delay_;
    }
    for (auto waited = std::chrono::milliseconds(0); waited < delay && !stop_;
         waited += std::chrono::milliseconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    for (size_t off = 0; off < reply.size();) {
      ssize_t n = ::write(c, reply.data() + off, reply.size() - off);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  int status_ = 200;
  std::string body_ = "{\"version\":\"2.2.3\"}";
  std::chrono::milliseconds delay_{0};
  std::vector<std::string> requests_;
};

}  // namespace nuv::testutil
