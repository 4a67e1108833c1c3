// What /proc says of a process and of the loopback connections, for tests and benchmarks that count threads
// and waiting requests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnwick::test {

// The threads of process `pid` ("self" when it is 0), from /proc/PID/status.
inline std::size_t thread_count(pid_t pid = 0)
{
    std::ifstream status("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoul(line.substr(8));
    return 0;
}

// Established connections to `port` on 127.0.0.1, from /proc/net/tcp.
inline std::size_t connections_to(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::size_t count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        count += remote == wanted && state == "01";
    }
    return count;
}

}
