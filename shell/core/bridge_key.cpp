/*
 * Makes the per-process bridge key: fill_random draws 16 bytes from getrandom(2), falls back to
 * /dev/urandom when that stops short, and make_bridge_key Z85-encodes the bytes or ends the
 * process.
 */
#include "core/bridge_key.h"

#include "core/z85.h"

#include "base/fatal.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace shell::detail {

static constexpr std::size_t BRIDGE_KEY_BYTES = 16;

// Fills the buffer from getrandom(2), or from /dev/urandom on kernels without it.
static bool fill_random(std::span<std::uint8_t> buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t const got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        // An interrupted call is retried. Any other failure, or a zero return, falls through to
        // /dev/urandom, which refills the whole buffer from the start.
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (filled == buffer.size())
        return true;

    int const fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    filled = 0;
    while (filled < buffer.size()) {
        ssize_t const got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return filled == buffer.size();
}

std::string make_bridge_key()
{
    std::array<std::uint8_t, BRIDGE_KEY_BYTES> bytes {};
    if (!fill_random(bytes))
        base::fatal(std::string { "no secure random source for the bridge key: " } + std::strerror(errno));
    // Z85 encodes in units of four bytes, and 16 is a multiple of four, so the encoding yields 20
    // characters; the dereference relies on that.
    return *z85_encode(bytes);
}

}
