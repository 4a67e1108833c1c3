// ReplyChannel: the one-shot path of one call's answer back to the back end that brought the call.
#pragma once

#include "core/backend.h"

#include <atomic>
#include <string>

namespace shell::detail {

// Takes the first answer and drops every later one; safe to use from any thread.
class ReplyChannel {
public:
    explicit ReplyChannel(ReplySink sink) : m_sink(std::move(sink)) { }

    // Fulfils the call with a JSON value given as text.
    void resolve(std::string json_text);
    // Rejects the call with a plain text (sent as a JSON string).
    void reject(std::string const& message);

private:
    void answer(bool ok, std::string json_text);

    ReplySink m_sink;
    std::atomic<bool> m_answered { false };
};

}
