// CommandRequest and Responder: one call of the page as the invoke handler receives it, and its one-shot answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace shell {

class App;

// The arguments of a call: the JSON text exactly as the page sent it, or a raw byte payload.
struct JsonPayload {
    std::string text;
};
using BytePayload = std::vector<std::uint8_t>;
using Payload = std::variant<JsonPayload, BytePayload>;

namespace detail {
class ReplyChannel;
}

// Answers one call exactly once, from any thread; later uses are ignored.
// The answer is carried back to the event-loop thread and into the page.
class Responder {
public:
    explicit Responder(std::shared_ptr<detail::ReplyChannel> channel);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept = default;

    // Fulfils the page's promise with a JSON value, given as compact JSON text ("null" for no result).
    void resolve(std::string json_text);
    // The text that an answer's JSON value follows on its way into the page. A value written after it and
    // handed to resolve_written reaches the page without being copied into the answer's envelope.
    [[nodiscard]] std::string answer_opening() const;
    // Fulfils the page's promise with the JSON value written after the text of answer_opening().
    void resolve_written(std::string text);
    // Rejects the page's promise with a plain text, delivered as a JSON string.
    void reject(std::string message);

private:
    std::shared_ptr<detail::ReplyChannel> m_channel;
};

// The window that made a call; it also yields the application handle.
struct CallingWindow {
    std::string label;
    App* app { nullptr };
};

struct CommandRequest {
    std::string command;
    Payload payload;
    CallingWindow window;
    Responder responder;
};

// Called on the event-loop thread for every call that is not a plugin command.
// Returns false when the name is not an application command; the shell then answers "Command {} not found".
using InvokeHandler = std::function<bool(CommandRequest&&)>;

}
