#pragma once
// Raw loopback sockets, for tests that need what an HTTP library hides: a listener's backlog, and when a
// client closes its connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "src/text/text.hpp"

namespace vek_test {

inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A listener on 127.0.0.1 at a port of the kernel's choosing, which goes to `port`.
inline int listen_on_loopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
    return fd;
}

struct RawRequest {
    std::string head;  // the request line and the headers, without the blank line
    std::string body;
};

// One request off a connection, its body as long as its Content-Length says; nothing once the connection
// has ended first. Bytes read past the request stay in `pending` for the next one.
inline std::optional<RawRequest> read_raw_request(int fd, std::string& pending) {
    auto fill = [&] {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    };
    std::size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return std::nullopt;
    RawRequest request{pending.substr(0, head_end), {}};
    const std::string head = vek_lib::text::ascii_lower(request.head);
    const auto at = head.find("content-length:");
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
    while (pending.size() < head_end + 4 + length)
        if (!fill()) return std::nullopt;
    request.body = pending.substr(head_end + 4, length);
    pending.erase(0, head_end + 4 + length);
    return request;
}

// The path of a request line such as "POST /a/b HTTP/1.1".
inline std::string request_target(const RawRequest& request) {
    const auto start = request.head.find(' ') + 1;
    return request.head.substr(start, request.head.find(' ', start) - start);
}

}  // namespace vek_test
