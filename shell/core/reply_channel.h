// ReplyChannel: the one-shot path of one call's answer back to the back end that brought the call.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace shell::detail {

// Where one call's answer goes: `ok` false means a rejection; `json_text` is the JSON value, or the whole
// envelope for a channel that writes envelopes.
using AnswerSink = std::function<void(bool ok, std::string json_text)>;

// Takes the first answer and drops every later one; safe to use from any thread.
class ReplyChannel {
public:
    // The sink gets each answer's JSON value as it is.
    explicit ReplyChannel(AnswerSink sink) : m_sink(std::move(sink)) { }
    // The sink gets each answer in the envelope the bridge script takes (answer_envelope with `call_id`).
    ReplyChannel(std::string_view call_id, AnswerSink sink);

    // What a fulfilling answer's JSON value follows in what the sink gets: the envelope's opening, or
    // nothing for a channel of bare values.
    [[nodiscard]] std::string const& opening() const { return m_opening; }

    // Fulfils the call with a JSON value given as text.
    void resolve(std::string json_text);
    // Fulfils the call with a JSON value written after opening()'s text; a large value is not copied.
    void resolve_written(std::string text);
    // Rejects the call with a plain text (sent as a JSON string).
    void reject(std::string const& message);

private:
    void answer(bool ok, std::string json_text);

    AnswerSink m_sink;
    std::string m_call_id;
    bool m_enveloped { false };
    std::string m_opening;
    std::atomic<bool> m_answered { false };
};

}
