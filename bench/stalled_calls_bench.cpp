// Calls that wait on a TMDB server that never answers, through the test twin: how long a rename_files takes
// to answer behind 1,000 of them (beside the same call with none waiting), and how far past its own limit
// (10 s for a search, 8 s for images) each stalled call is answered, counted from its request to the server
// and from the moment the call was sent; then the same number of requests straight on the I/O loop in this
// process.
#include "../tests/fakes/silent_server.h"
#include "../tests/support/harness.h"
#include "../tests/support/process_status.h"
#include "support/http_client.h"

#include <benchmark/benchmark.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t STALLED_CALLS = 1000;
constexpr std::size_t RENAMED_FILES = 10;
// The limit of each request straight on the loop.
constexpr auto LIMIT = 3s;

// A server that takes every connection and reads its request, and never answers: it notes when each request
// came, by the kind of its path.
class MuteServer {
public:
    struct Arrival {
        Clock::time_point at;
        bool images;
    };

    MuteServer()
    {
        auto const listener = tarnwick::fakes::listen_on_loopback(SOCK_NONBLOCK, "the mute server cannot listen");
        m_listening = listener.socket;
        m_port = listener.port;
        m_poller = epoll_create1(EPOLL_CLOEXEC);
        m_stop = eventfd(0, EFD_CLOEXEC);
        watch(m_listening);
        watch(m_stop);
        m_thread = std::thread([this] { run(); });
    }
    ~MuteServer()
    {
        std::uint64_t const one = 1;
        [[maybe_unused]] auto const written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        for (int connection : m_connections)
            ::close(connection);
        for (int descriptor : { m_listening, m_poller, m_stop })
            ::close(descriptor);
    }
    MuteServer(MuteServer const&) = delete;
    MuteServer& operator=(MuteServer const&) = delete;

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] std::size_t arrived()
    {
        std::lock_guard lock { m_mutex };
        return m_arrivals.size();
    }
    [[nodiscard]] std::vector<Arrival> arrivals()
    {
        std::lock_guard lock { m_mutex };
        return m_arrivals;
    }

private:
    void watch(int descriptor)
    {
        epoll_event event { EPOLLIN, { .fd = descriptor } };
        epoll_ctl(m_poller, EPOLL_CTL_ADD, descriptor, &event);
    }

    void run()
    {
        std::vector<epoll_event> events(256);
        for (;;) {
            int const ready = epoll_wait(m_poller, events.data(), static_cast<int>(events.size()), -1);
            for (int i = 0; i < ready; ++i) {
                int const descriptor = events[i].data.fd;
                if (descriptor == m_stop)
                    return;
                if (descriptor == m_listening) {
                    for (int connection; (connection = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                        m_connections.push_back(connection);
                        watch(connection);
                    }
                    continue;
                }
                char head[512];
                auto const got = ::read(descriptor, head, sizeof head);
                if (got <= 0) {
                    epoll_ctl(m_poller, EPOLL_CTL_DEL, descriptor, nullptr);
                    continue;
                }
                // One request a connection: it is read once, then left waiting.
                epoll_ctl(m_poller, EPOLL_CTL_DEL, descriptor, nullptr);
                std::string_view const line(head, static_cast<std::size_t>(got));
                std::lock_guard lock { m_mutex };
                m_arrivals.push_back({ Clock::now(), line.substr(0, line.find('\r')).find("/images") != std::string_view::npos });
            }
        }
    }

    int m_listening { -1 };
    int m_poller { -1 };
    int m_stop { -1 };
    std::uint16_t m_port { 0 };
    std::vector<int> m_connections;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

struct Lateness {
    double latest_ms { 0 };
    double median_ms { 0 };
};

Lateness lateness_of(std::vector<double> past_limit_ms)
{
    std::sort(past_limit_ms.begin(), past_limit_ms.end());
    return { past_limit_ms.back(), past_limit_ms[past_limit_ms.size() / 2] };
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Renames RENAMED_FILES files of a fresh folder and back; the time of the first call.
double time_rename(tarnwick::test::Harness& harness, std::filesystem::path const& folder)
{
    std::string jobs = "[";
    for (std::size_t i = 0; i < RENAMED_FILES; ++i) {
        std::string const name = "film" + std::to_string(i) + ".mkv";
        std::ofstream(folder / name) << "x";
        jobs += (i == 0 ? "" : ",") + std::string(R"({"source_path":")") + (folder / name).string() + R"(","target_name":"Film )"
            + std::to_string(i) + R"(.mkv"})";
    }
    jobs += "]";
    auto const start = Clock::now();
    auto const answer = harness.invoke("rename_files", R"({"batch":false,"jobs":)" + jobs + "}");
    double const elapsed = milliseconds(Clock::now() - start);
    if (!answer.ok)
        std::fprintf(stderr, "rename_files failed: %s\n", answer.value.dump().c_str());
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    return elapsed;
}

void stalled_calls(benchmark::State& state)
{
    MuteServer mute;
    tarnwick::test::Harness harness({ "--tmdb-api-base", mute.url() + "/3", "--tmdb-image-base", mute.url() + "/t/p" });
    auto settings = harness.invoke("get_settings").value;
    settings["tmdb_api_key"] = "k";
    harness.invoke("save_settings", nlohmann::json { { "settings", settings } }.dump());
    std::filesystem::path const folder = harness.home() / "films";
    std::filesystem::create_directories(folder);

    // The first rename starts the runtime's workers; the floor is a later one.
    time_rename(harness, folder);
    for (auto _ : state) {
        double const alone_ms = time_rename(harness, folder);
        // The calls leave from one loop in this process, so the figure is the harness's and not that of a
        // thousand sending threads; each over a connection opened before, as a page keeps its connections.
        tarnwick::QueueExecutor executor;
        std::vector<tarnwick::http::HttpClient> senders;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i)
            senders.push_back(std::move(tarnwick::http::HttpClient::create(tarnwick::http::ProxyUse::Never).value()));
        auto send = [&](std::size_t i, std::string call, auto done) {
            tarnwick::start_detached(senders[i].post_async(harness.url() + "/invoke", { "application/json", std::move(call) }, { 60s },
                                         { { "Tarnwick-Key", harness.header_key() } }),
                executor, std::move(done));
        };
        std::size_t opened = 0;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i)
            send(i, R"({"cmd":"get_settings","args":{}})", [&opened](base::Result<tarnwick::http::Reply>) { ++opened; });
        while (opened < STALLED_CALLS)
            executor.run_one();

        std::vector<Clock::time_point> answered(STALLED_CALLS);
        std::vector<double> past_limit_from_send_ms(STALLED_CALLS);
        std::size_t ended = 0;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i) {
            bool const images = i % 2 == 1;
            auto const limit = images ? 8s : 10s;
            auto const start = Clock::now();
            send(i, images ? R"({"cmd":"tmdb_images","args":{"movieId":949}})" : R"({"cmd":"tmdb_search","args":{"query":"Heat"}})",
                [&, i, start, limit](base::Result<tarnwick::http::Reply> reply) {
                    if (!reply.ok() || reply.value().status != 200)
                        std::fprintf(stderr, "a stalled call failed\n");
                    answered[i] = Clock::now();
                    past_limit_from_send_ms[i] = milliseconds(answered[i] - start - limit);
                    ++ended;
                });
        }
        auto const sent_at = Clock::now();
        while (mute.arrived() < STALLED_CALLS && Clock::now() - sent_at < 7s)
            std::this_thread::sleep_for(1ms);
        double const intake_ms = milliseconds(Clock::now() - sent_at);
        std::size_t const waiting = mute.arrived();
        std::size_t const threads = tarnwick::test::thread_count(harness.pid());
        double const behind_ms = time_rename(harness, folder);
        while (ended < STALLED_CALLS)
            executor.run_one();

        // Each kind's answers and requests, both in order of time, are paired: the first answered with the
        // first request, and so on. A request's limit runs from the moment the application makes it, a little
        // before it reaches the server, so most answers come before the server's time of it plus the limit.
        std::vector<double> past_limit_from_request_ms;
        auto const arrivals = mute.arrivals();
        for (bool const images : { false, true }) {
            std::vector<Clock::time_point> requests;
            for (auto const& arrival : arrivals)
                if (arrival.images == images)
                    requests.push_back(arrival.at);
            std::vector<Clock::time_point> answers;
            for (std::size_t i = images ? 1 : 0; i < STALLED_CALLS; i += 2)
                answers.push_back(answered[i]);
            std::sort(requests.begin(), requests.end());
            std::sort(answers.begin(), answers.end());
            for (std::size_t i = 0; i < std::min(requests.size(), answers.size()); ++i)
                past_limit_from_request_ms.push_back(milliseconds(answers[i] - requests[i] - (images ? 8s : 10s)));
        }
        Lateness const from_request = lateness_of(past_limit_from_request_ms);
        Lateness const from_send = lateness_of(past_limit_from_send_ms);
        state.SetIterationTime(behind_ms / 1000.0);
        state.counters["waiting_calls"] = static_cast<double>(waiting);
        state.counters["harness_threads"] = static_cast<double>(threads);
        state.counters["all_requests_after_ms"] = intake_ms;
        state.counters["rename_alone_ms"] = alone_ms;
        state.counters["rename_behind_ms"] = behind_ms;
        state.counters["past_limit_latest_ms"] = from_request.latest_ms;
        state.counters["past_limit_from_send_latest_ms"] = from_send.latest_ms;
        std::printf("rename_files behind %zu stalled calls: %.2f ms, floor (the same call alone): %.2f ms, ratio %.2fx; harness threads %zu\n"
                    "latest stalled call %.1f ms past its limit counted from its request's arrival at the server (goal < 100 ms); "
                    "counted from the moment the call was sent %.1f ms, median %.1f ms (the %zu requests reached the server "
                    "within %.0f ms of the last call sent)\n",
            waiting, behind_ms, alone_ms, behind_ms / alone_ms, threads, from_request.latest_ms, from_send.latest_ms,
            from_send.median_ms, waiting, intake_ms);
    }
}

// The same 1,000 requests in this process, straight on the I/O loop without the test twin: how far past its
// limit the loop itself ends them.
void stalled_requests_on_the_loop(benchmark::State& state)
{
    tarnwick::fakes::SilentServer silent;
    for (auto _ : state) {
        tarnwick::QueueExecutor executor;
        std::vector<tarnwick::http::HttpClient> clients;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i)
            clients.push_back(std::move(tarnwick::http::HttpClient::create().value()));
        std::vector<double> past_limit_ms(STALLED_CALLS);
        std::size_t ended = 0;
        for (std::size_t i = 0; i < STALLED_CALLS; ++i) {
            auto const start = Clock::now();
            tarnwick::start_detached(clients[i].get_async(silent.url() + "/search", {}, { LIMIT }), executor,
                [&past_limit_ms, &ended, i, start](base::Result<tarnwick::http::Reply>) {
                    past_limit_ms[i] = milliseconds(Clock::now() - start - LIMIT);
                    ++ended;
                });
        }
        while (ended < STALLED_CALLS)
            executor.run_one();
        std::sort(past_limit_ms.begin(), past_limit_ms.end());
        state.SetIterationTime(past_limit_ms.back() / 1000.0);
        state.counters["past_limit_median_ms"] = past_limit_ms[past_limit_ms.size() / 2];
        state.counters["past_limit_latest_ms"] = past_limit_ms.back();
        std::printf("%zu requests on the I/O loop: the latest ended %.1f ms past its limit, median %.1f ms\n", STALLED_CALLS,
            past_limit_ms.back(), past_limit_ms[past_limit_ms.size() / 2]);
    }
}

}

BENCHMARK(stalled_calls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(stalled_requests_on_the_loop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
