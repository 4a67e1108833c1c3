// ReplyChannel: the one-shot path of one call's answer back to the back end that brought the call.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace shell::detail {

// Where one call's answer goes: `ok` false means a rejection; `json_text` is the JSON value.
using AnswerSink = std::function<void(bool ok, std::string json_text)>;

// Takes the first answer and drops every later one; safe to use from any thread.
class ReplyChannel {
public:
    explicit ReplyChannel(AnswerSink sink) : m_sink(std::move(sink)) { }

    // Fulfils the call with a JSON value given as text.
    void resolve(std::string json_text);
    // Rejects the call with a plain text (sent as a JSON string).
    void reject(std::string const& message);

private:
    void answer(bool ok, std::string json_text);

    AnswerSink m_sink;
    std::atomic<bool> m_answered { false };
};

}
