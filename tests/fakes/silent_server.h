// SilentServer: a loopback port that takes connections and never answers. The kernel completes each
// handshake into the listen queue and nothing ever reads, as behind a firewall that drops the replies.
//
//     fakes::SilentServer silent;
//     … aim a client at silent.url() …  every request runs into its time limit
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace tarnwick::fakes {

// A listening socket on an unused loopback port, with `flags` added to its type (such as SOCK_NONBLOCK).
struct LoopbackListener {
    int socket;
    std::uint16_t port;
};

inline LoopbackListener listen_on_loopback(int flags, char const* failure)
{
    int const listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listening, SOMAXCONN) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listening >= 0)
            ::close(listening);
        throw std::runtime_error(failure);
    }
    return { listening, ntohs(address.sin_port) };
}

class SilentServer {
public:
    SilentServer()
    {
        auto const listener = listen_on_loopback(0, "the silent server cannot listen");
        m_socket = listener.socket;
        m_port = listener.port;
    }
    ~SilentServer() { ::close(m_socket); }
    SilentServer(SilentServer const&) = delete;
    SilentServer& operator=(SilentServer const&) = delete;

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket { -1 };
    std::uint16_t m_port { 0 };
};

}
