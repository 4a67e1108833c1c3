#include "base/files.h"

#include "base/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace base::files {

namespace {

// Attempts at a temporary name before creation gives up; a clash is already unlikely at the first.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;

Error replace_error(std::string_view action, std::string_view target, std::string_view step, int error_number)
{
    return Error::from_errno(error_number,
        "cannot " + std::string(action) + " " + std::string(target) + ": " + std::string(step) + ": "
            + std::strerror(error_number));
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t const written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A name of its own beside `target` for a temporary file: ".{target's name}.{16 hex digits}" when
// `named_after_target`, else ".tarnwick-{16 hex digits}.tmp".
std::string temporary_name(std::string_view target, bool named_after_target)
{
    static thread_local std::random_device random;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    std::string const name = named_after_target
        ? "." + std::string(paths::file_name(target).value_or("")) + "." + suffix
        : std::string(".tarnwick-") + suffix + ".tmp";
    return paths::join(paths::parent(target).value_or(""), name);
}

// Creates a new named file beside `target` and stores its path in `path`. Returns the open descriptor, or -1
// with errno set.
int create_named_temporary(
    SystemCalls const& calls, std::string_view target, bool named_after_target, mode_t mode, std::string& path)
{
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        path = temporary_name(target, named_after_target);
        int const fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Creates the temporary file beside `target`: unnamed where the file system allows it (`path` left empty), named
// otherwise. Returns the open descriptor, or -1 with errno set.
int create_temporary(
    SystemCalls const& calls, std::string_view target, bool named_after_target, mode_t mode, std::string& path)
{
    std::string const folder(paths::parent(target).value_or(""));
    int const fd = calls.open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // File systems without unnamed files answer one of these, depending on the kernel.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    return create_named_temporary(calls, target, named_after_target, mode, path);
}

// Gives the unnamed open file `fd` the name `path`, which must not exist: through its entry in /proc/self/fd,
// or where that is missing, by the descriptor itself. Returns 0, or -1 with errno set.
int link_unnamed(SystemCalls const& calls, int fd, std::string const& path)
{
    std::string const by_proc = "/proc/self/fd/" + std::to_string(fd);
    if (calls.linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
        || (errno == ENOENT && calls.linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0))
        return 0;
    return -1;
}

// Gives the unnamed open file `fd` a new name beside `target` and stores it in `path`. Returns 0 or the errno of
// the failure.
int name_temporary(
    SystemCalls const& calls, int fd, std::string_view target, bool named_after_target, std::string& path)
{
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        path = temporary_name(target, named_after_target);
        if (link_unnamed(calls, fd, path) == 0)
            return 0;
        if (errno != EEXIST) {
            int const error_number = errno;
            path.clear();
            return error_number;
        }
    }
    path.clear();
    return EEXIST;
}

int open_call(char const* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int renameat2_call(int old_folder, char const* old_path, int new_folder, char const* new_path, unsigned flags)
{
    return ::renameat2(old_folder, old_path, new_folder, new_path, flags);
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
    while (dirent const* entry = ::readdir(m_dir.get())) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            return entry;
    }
    return nullptr;
}

Result<std::string> read_regular_bytes(std::string const& path, std::size_t max_bytes)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Error::from_errno(errno, std::strerror(errno));
    auto fail = [fd](Error error) {
        ::close(fd);
        return error;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(Error::from_errno(errno, std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return fail(Error::from_text("not a regular file"));
    std::string bytes;
    std::array<char, 65536> buffer {};
    for (;;) {
        auto const got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(Error::from_errno(errno, std::strerror(errno)));
        }
        if (static_cast<std::size_t>(got) > max_bytes - bytes.size())
            return fail(Error::from_text("longer than " + std::to_string(max_bytes) + " bytes"));
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

Result<std::string> read_regular_file(std::string const& path, std::size_t max_bytes)
{
    auto bytes = read_regular_bytes(path, max_bytes);
    if (bytes)
        return bytes;
    Error const reason = std::move(bytes).take_error();
    return Error::from_errno(reason.code(), "cannot read " + path + ": " + reason.message());
}

SystemCalls const& SystemCalls::real()
{
    static SystemCalls const calls { open_call, ::linkat, renameat2_call, ::link, ::rename };
    return calls;
}

int rename_without_replacing(std::string const& source, std::string const& target, SystemCalls const& calls)
{
    if (calls.renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A link refuses an existing target as the rename would have; the old name then goes.
    if (calls.link(source.c_str(), target.c_str()) == 0) {
        if (::unlink(source.c_str()) == 0)
            return 0;
        int const error_number = errno;
        ::unlink(target.c_str());
        return error_number;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
        return errno;
    // The last resort has a race window: a file created at `target` between the check and the rename is
    // replaced.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return calls.rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

PendingReplacement::PendingReplacement(
    std::string target, std::string temporary, int fd, ReplaceOptions const& options, SystemCalls const& calls)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(fd)
    , m_action(options.action)
    , m_temporary_named_after_target(options.temporary_named_after_target)
    , m_calls(&calls)
{
}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::exchange(other.m_temporary, {}))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_action(std::move(other.m_action))
    , m_temporary_named_after_target(other.m_temporary_named_after_target)
    , m_calls(other.m_calls)
{
}

PendingReplacement::~PendingReplacement()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

Result<PendingReplacement> PendingReplacement::write(
    std::string target, std::string_view contents, ReplaceOptions const& options, SystemCalls const& calls)
{
    if (contains_nul(target))
        return replace_error(options.action, target, "create a temporary file", EINVAL);
    std::string temporary;
    int const fd = create_temporary(calls, target, options.temporary_named_after_target, options.mode, temporary);
    if (fd < 0)
        return replace_error(options.action, target, "create a temporary file", errno);
    // From here the pending replacement owns the temporary file and removes it on every failure.
    PendingReplacement pending(std::move(target), std::move(temporary), fd, options, calls);
    auto fail = [&](std::string_view step) { return replace_error(pending.m_action, pending.m_target, step, errno); };
    // The mode is set apart from the creation, which the umask narrows. A replaced file passes on its
    // permissions, but the owner keeps reading and writing the new one.
    struct stat replaced {};
    if (options.keep_replaced && ::stat(pending.m_target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
        if (::fchmod(fd, (replaced.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0)
            return fail("set the mode");
    } else if (options.exact_mode && ::fchmod(fd, options.mode) != 0) {
        return fail("set the mode");
    }
    if (!write_all(fd, contents))
        return fail("write");
    if (::fsync(fd) != 0)
        return fail("flush");
    return pending;
}

Result<void> PendingReplacement::commit() &&
{
    auto fail = [this](std::string_view step, int error_number) {
        return replace_error(m_action, m_target, step, error_number);
    };
    if (m_temporary.empty()) {
        // A new file is linked straight to its name, so no temporary name ever exists; a file already there
        // is replaced through a named temporary.
        if (link_unnamed(*m_calls, m_fd, m_target) == 0) {
            if (::close(std::exchange(m_fd, -1)) == 0)
                return {};
            int const error_number = errno;
            ::unlink(m_target.c_str());
            return fail("close", error_number);
        }
        if (errno != EEXIST)
            return fail("name the temporary file", errno);
        int const error_number = name_temporary(*m_calls, m_fd, m_target, m_temporary_named_after_target, m_temporary);
        if (error_number != 0)
            return fail("name the temporary file", error_number);
    }
    if (::close(std::exchange(m_fd, -1)) != 0)
        return fail("close", errno);
    std::string const temporary = std::exchange(m_temporary, {});
    if (m_calls->rename(temporary.c_str(), m_target.c_str()) == 0)
        return {};
    int const error_number = errno;
    ::unlink(temporary.c_str());
    return fail("replace", error_number);
}

Result<void> replace_file(
    std::string target, std::string_view contents, ReplaceOptions const& options, SystemCalls const& calls)
{
    auto pending = PendingReplacement::write(std::move(target), contents, options, calls);
    if (!pending)
        return std::move(pending).take_error();
    return std::move(pending).value().commit();
}

}
