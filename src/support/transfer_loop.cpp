#include "support/transfer_loop.h"

#include "support/http_client.h"

#include <pthread.h>
#include <thread>

namespace tarnwick::http {

namespace {

// The longest sleep of the loop when libcurl has no timer set; a start wakes it at once.
constexpr int IDLE_WAIT_MS = 10'000;

}

TransferLoop* TransferLoop::shared()
{
    static TransferLoop* const loop = []() -> TransferLoop* {
        if (!global_init())
            return nullptr;
        auto* made = new TransferLoop;
        made->m_multi = curl_multi_init();
        if (made->m_multi == nullptr) {
            delete made;
            return nullptr;
        }
        // The loop lives as long as the process: transfers may be running while it exits.
        std::thread([made] { made->run(); }).detach();
        return made;
    }();
    return loop;
}

void TransferLoop::start(CURL* easy, Done done)
{
    {
        std::lock_guard lock { m_mutex };
        m_started.emplace_back(easy, std::move(done));
    }
    curl_multi_wakeup(m_multi);
}

void TransferLoop::run()
{
    pthread_setname_np(pthread_self(), "http-io");
    for (;;) {
        take_started();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        report_ended();
        // libcurl shortens the wait to its own next timer (a time limit, a retry of a connect).
        curl_multi_poll(m_multi, nullptr, 0, IDLE_WAIT_MS, nullptr);
    }
}

void TransferLoop::take_started()
{
    std::vector<std::pair<CURL*, Done>> started;
    {
        std::lock_guard lock { m_mutex };
        started.swap(m_started);
    }
    for (auto& [easy, done] : started) {
        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
            done(CURLE_FAILED_INIT);
            continue;
        }
        m_running.emplace(easy, std::move(done));
    }
}

void TransferLoop::report_ended()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* const easy = message->easy_handle;
        CURLcode const outcome = message->data.result;
        curl_multi_remove_handle(m_multi, easy);
        auto const entry = m_running.find(easy);
        if (entry == m_running.end())
            continue;
        Done done = std::move(entry->second);
        m_running.erase(entry);
        done(outcome);
    }
}

}
