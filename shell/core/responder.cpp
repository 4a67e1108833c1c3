#include "shell/request.h"

#include "core/json_text.h"
#include "core/reply_channel.h"

#include <nlohmann/json.hpp>

namespace shell {

namespace detail {

void ReplyChannel::answer(bool ok, std::string json_text)
{
    if (m_answered.exchange(true))
        return;
    // The sink is released after its one use, so whatever it holds (a pending HTTP request, a
    // reply handle of the web view) is freed as soon as the answer is out.
    AnswerSink sink = std::move(m_sink);
    m_sink = nullptr;
    sink(ok, std::move(json_text));
}

void ReplyChannel::resolve(std::string json_text)
{
    answer(true, std::move(json_text));
}

void ReplyChannel::reject(std::string const& message)
{
    answer(false, to_json_text(nlohmann::json(message)));
}

}

Responder::Responder(std::shared_ptr<detail::ReplyChannel> channel)
    : m_channel(std::move(channel))
{
}

void Responder::resolve(std::string json_text)
{
    if (m_channel)
        m_channel->resolve(std::move(json_text));
}

void Responder::reject(std::string message)
{
    if (m_channel)
        m_channel->reject(message);
}

}
