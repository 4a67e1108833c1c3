#include "core/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace shell::detail {

namespace {

// Attempts at a temporary name before giving up; a clash is already unlikely at the first.
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;
constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;

base::Error save_error(std::filesystem::path const& file, std::string_view step, int error_number)
{
    return base::Error::from_text(
        "cannot save the store " + file.string() + ": " + std::string { step } + ": " + std::strerror(error_number));
}

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t const count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A name of its own beside `file` for a temporary file: ".{name}.{16 hex digits}".
std::string temporary_name(std::filesystem::path const& file)
{
    static thread_local std::random_device random;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    return (file.parent_path() / ("." + file.filename().string() + "." + suffix)).string();
}

// Creates the temporary file beside `file`: unnamed where the file system allows it (`name` left empty), named
// otherwise. Returns the open descriptor, or -1 with errno set.
int create_temporary(StoreFileCalls const& calls, std::filesystem::path const& file, std::string& name)
{
    std::filesystem::path const folder = file.has_parent_path() ? file.parent_path() : ".";
    int const fd = calls.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, OWNER_ONLY);
    // File systems without unnamed files answer one of these, depending on the kernel.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        std::string candidate = temporary_name(file);
        int const named = calls.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
        if (named >= 0)
            name = std::move(candidate);
        if (named >= 0 || errno != EEXIST)
            return named;
    }
    return -1;
}

// Gives the unnamed open file `fd` a name beside `file` and stores it in `name`: through its entry in
// /proc/self/fd, or where that is missing, by the descriptor itself. Returns 0 or the errno of the failure.
int name_temporary(StoreFileCalls const& calls, int fd, std::filesystem::path const& file, std::string& name)
{
    std::string const by_proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        std::string candidate = temporary_name(file);
        if (calls.linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
            || (errno == ENOENT && calls.linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
            name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int open_call(char const* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

}

StoreFileCalls const& StoreFileCalls::real()
{
    static StoreFileCalls const calls { open_call, ::linkat, ::rename };
    return calls;
}

base::Result<void> replace_store_file(std::filesystem::path const& file, std::string_view text, StoreFileCalls const& calls)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::string temporary;
    int fd = create_temporary(calls, file, temporary);
    if (fd < 0)
        return save_error(file, "create a temporary file", errno);
    // From here every failure closes the temporary file and removes its name once it has one.
    auto fail = [&](std::string_view step, int error_number) {
        if (fd >= 0)
            ::close(fd);
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        return save_error(file, step, error_number);
    };
    // The mode is set apart from the creation, which the umask narrows.
    if (::fchmod(fd, OWNER_ONLY) != 0)
        return fail("set the mode", errno);
    if (!write_all(fd, text))
        return fail("write", errno);
    if (::fsync(fd) != 0)
        return fail("flush", errno);
    if (temporary.empty()) {
        if (int const error_number = name_temporary(calls, fd, file, temporary); error_number != 0)
            return fail("name the temporary file", error_number);
    }
    if (::close(std::exchange(fd, -1)) != 0)
        return fail("close", errno);
    if (calls.rename(temporary.c_str(), file.c_str()) != 0)
        return fail("replace", errno);
    return {};
}

}
