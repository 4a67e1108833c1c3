// The start of the process's one I/O loop. A program of its own: the loop is made at the first request
// of the process, which here is made with no descriptor free.
#include "support/http_client.h"

#include "fakes/fake_server.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::http;
using fakes::FakeServer;
using namespace std::chrono_literals;

namespace {

// Takes every free descriptor under a lowered limit, and gives them and the limit back when it goes.
class DescriptorsTaken {
public:
    DescriptorsTaken()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 1024);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC); descriptor >= 0; descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_taken.push_back(descriptor);
    }
    ~DescriptorsTaken()
    {
        for (int descriptor : m_taken)
            close(descriptor);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorsTaken(DescriptorsTaken const&) = delete;
    DescriptorsTaken& operator=(DescriptorsTaken const&) = delete;

private:
    rlimit m_limit {};
    std::vector<int> m_taken;
};

// Whether a thread of this process has the name `name`.
bool has_thread(std::string const& name)
{
    DIR* const tasks = opendir("/proc/self/task");
    bool found = false;
    while (dirent const* task = tasks == nullptr ? nullptr : readdir(tasks)) {
        std::string comm;
        std::getline(std::ifstream(std::string("/proc/self/task/") + task->d_name + "/comm"), comm);
        found = found || comm == name;
    }
    if (tasks != nullptr)
        closedir(tasks);
    return found;
}

Task<int> ready_at_once()
{
    co_return 1;
}

}

TEST(TransferLoop, ALoopThatCouldNotBeMadeIsMadeByALaterRequest)
{
    FakeServer server;
    server.answer("/fine", { 200, "fine" });
    auto made = HttpClient::create();
    ASSERT_TRUE(made.ok()) << made.error();
    HttpClient client = std::move(made).value();
    std::string const url = server.url() + "/fine";
    // The sanitizers' type checks read memory through a pipe of their own, which needs descriptors: the
    // checks of a wait on a task are made, and remembered, while descriptors are free.
    ASSERT_EQ(wait(ready_at_once()), 1);

    {
        DescriptorsTaken const taken;
        // Every request that meets the failure fails with it; none is remembered.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto const reply = wait(client.get_async(url, {}, { 30s }));
            ASSERT_FALSE(reply.ok());
            EXPECT_EQ(reply.error().rfind("GET " + url + ": the I/O loop could not be started: ", 0), 0u) << reply.error();
        }
    }
    EXPECT_FALSE(has_thread("http-io"));

    auto const reply = wait(client.get_async(url, {}, { 30s }));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().body, "fine");
    EXPECT_TRUE(has_thread("http-io"));
}
