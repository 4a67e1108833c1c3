/*
 * Delivers each call's answer once. ReplyChannel passes either the bare value or the bridge
 * envelope around it to its sink. Responder is the public handle and does nothing when it holds no
 * channel.
 */
#include "shell/request.h"

#include "core/backend.h"
#include "core/json_text.h"
#include "core/reply_channel.h"

#include <nlohmann/json.hpp>

namespace shell {

namespace detail {

ReplyChannel::ReplyChannel(std::string_view call_id, AnswerSink sink)
    : m_sink(std::move(sink))
    , m_call_id(call_id)
    , m_enveloped(true)
    , m_opening(answer_envelope(true, {}, call_id))
{
    // The opening is the envelope of an empty fulfilment minus its last character, which
    // resolve_written puts back as '}', so opening, value and brace form one whole envelope.
    m_opening.pop_back();
}

void ReplyChannel::answer(bool ok, std::string json_text)
{
    // exchange lets only the first answer reach the sink, even when two threads answer at once.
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
    answer(true, m_enveloped ? answer_envelope(true, std::move(json_text), m_call_id) : std::move(json_text));
}

void ReplyChannel::resolve_written(std::string text)
{
    if (m_enveloped)
        text += '}';
    answer(true, std::move(text));
}

void ReplyChannel::reject(std::string const& message)
{
    std::string value = to_json_text(nlohmann::json(message));
    answer(false, m_enveloped ? answer_envelope(false, std::move(value), m_call_id) : std::move(value));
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

std::string Responder::answer_opening() const
{
    return m_channel ? m_channel->opening() : std::string {};
}

void Responder::resolve_written(std::string text)
{
    if (m_channel)
        m_channel->resolve_written(std::move(text));
}

void Responder::reject(std::string message)
{
    if (m_channel)
        m_channel->reject(message);
}

}
