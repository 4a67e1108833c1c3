/*
 * Wraps POSIX calls for paths and files: the NUL test guards paths before they reach the C
 * library, FolderListing owns a DIR handle that its deleter closes, and read_regular_file reads a
 * bounded regular file through one descriptor. Replacement comes in two steps:
 * PendingReplacement::write creates a uniquely named temporary file beside the target, writes and
 * flushes it, and commit renames it over the target. Until commit, the destructor unlinks the
 * temporary. replace_file runs both steps in that order.
 */
#include "support/files.h"

#include "support/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace tarnwick::files {

namespace {

// Attempts at a temporary name before creation gives up; a clash is already unlikely at the first.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;

Error write_error(std::string_view target, std::string_view step, int error_number)
{
    return Error::from_text(
        "cannot write " + std::string(target) + ": " + std::string(step) + ": " + std::strerror(error_number));
}

Error read_error(std::string_view path, std::string_view reason)
{
    return Error::from_text("cannot read " + std::string(path) + ": " + std::string(reason));
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        // write may store fewer bytes than asked, so the loop moves past what was written and
        // retries after EINTR; a zero count or any other failure returns false.
        ssize_t const written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates a new file in `folder` under a short name of its own (it fits wherever the target's name fits) and
// stores its path in `path`. Returns the open descriptor, or -1 with errno set.
int create_temporary(std::string_view folder, mode_t mode, std::string& path)
{
    std::random_device random;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        char suffix[17];
        // Two random 32-bit values give sixteen hex digits, which fill the buffer with its NUL.
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        path = paths::join(folder, std::string(".tarnwick-") + suffix + ".tmp");
        // O_EXCL makes open fail with EEXIST instead of reusing a file, so only a name clash leads
        // to another attempt; any other error returns at once.
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // After sixteen clashes errno still holds EEXIST from the last open.
    return -1;
}

}

bool contains_nul(std::string_view path)
{
    return path.find('\0') != std::string_view::npos;
}

bool is_folder(std::string_view path)
{
    if (contains_nul(path))
        return false;
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void FolderListing::Closer::operator()(DIR* dir) const
{
    ::closedir(dir);
}

std::optional<FolderListing> FolderListing::open(std::string const& path)
{
    DIR* const dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    return FolderListing(dir);
}

int FolderListing::fd() const
{
    return ::dirfd(m_dir.get());
}

dirent const* FolderListing::next()
{
    // readdir returns null both at the end and on an error; either one ends the listing.
    while (dirent const* entry = ::readdir(m_dir.get())) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            return entry;
    }
    return nullptr;
}

Result<std::string> read_regular_file(std::string const& path, std::size_t max_bytes)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return read_error(path, std::strerror(errno));
    auto fail = [&](std::string_view reason) {
        ::close(fd);
        return read_error(path, reason);
    };
    struct stat info {};
    // The type is checked on the opened descriptor, not the path, so the file checked is the file
    // read.
    if (::fstat(fd, &info) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file");
    std::string bytes;
    std::array<char, 65536> buffer {};
    for (;;) {
        auto const got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        // The limit is tested by subtraction so the sum cannot overflow; bytes.size() never passes
        // max_bytes. With a maximum of 100 and 90 bytes held, a chunk of 11 fails and a chunk of
        // 10 is kept.
        if (static_cast<std::size_t>(got) > max_bytes - bytes.size())
            return fail("longer than " + std::to_string(max_bytes) + " bytes");
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

PendingReplacement::PendingReplacement(std::string target, std::string temporary)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
{
}

// The moved-from object is left with an empty temporary name, so only this object removes the
// file.
PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::exchange(other.m_temporary, {}))
{
}

PendingReplacement::~PendingReplacement()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

Result<PendingReplacement> PendingReplacement::write(std::string target, std::string_view contents, FileMode mode)
{
    if (contains_nul(target))
        return write_error(target, "create a temporary file", EINVAL);
    std::string temporary;
    int const fd = create_temporary(paths::parent(target).value_or(""), mode.mode, temporary);
    if (fd < 0)
        return write_error(target, "create a temporary file", errno);
    // From here the pending replacement owns the temporary file and removes it on every failure.
    PendingReplacement pending(std::move(target), std::move(temporary));
    auto fail = [&](std::string_view step) {
        // errno is saved before close, which may overwrite it.
        int const error_number = errno;
        ::close(fd);
        return write_error(pending.m_target, step, error_number);
    };
    struct stat replaced {};
    // Only the permission bits (07777) of an existing regular target are copied; a missing or
    // non-regular target leaves the mode given at creation.
    if (mode.keep_replaced && ::stat(pending.m_target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)
        && ::fchmod(fd, replaced.st_mode & 07777) != 0)
        return fail("set the mode");
    if (!write_all(fd, contents))
        return fail("write");
    // The data is flushed before any rename, so the target's name never points at contents that
    // have not reached the disk.
    if (::fsync(fd) != 0)
        return fail("flush");
    // A failed close is not followed by fail, which would close the descriptor a second time; the
    // destructor still unlinks the temporary.
    if (::close(fd) != 0)
        return write_error(pending.m_target, "close", errno);
    return pending;
}

Result<void> PendingReplacement::commit() &&
{
    // The name is taken out first, so the destructor removes nothing after the rename; when the
    // rename fails it is unlinked here.
    std::string const temporary = std::exchange(m_temporary, {});
    if (::rename(temporary.c_str(), m_target.c_str()) == 0)
        return {};
    int const error_number = errno;
    ::unlink(temporary.c_str());
    return write_error(m_target, "replace", error_number);
}

Result<void> replace_file(std::string target, std::string_view contents, FileMode mode)
{
    auto pending = PendingReplacement::write(std::move(target), contents, mode);
    if (!pending)
        return std::move(pending).take_error();
    return std::move(pending).value().commit();
}

}
