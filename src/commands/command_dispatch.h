// Command rows and the dispatch of one call over a table of them: the exact-name match, the mode, the
// arguments read in their declared order, and the one answer through the call's responder.
//
// A row names the command, its mode, its body and the body's parameters in reading order:
//
//     command<rename_files, AppHandle, Arg<"jobs", std::vector<RenameJob>>, Arg<"batch", bool>>("rename_files", Mode::Async)
//
// calls `rename_files(shell::App&, std::vector<RenameJob>, bool)` once both arguments are read. A body may
// return nothing (the call resolves with null), a value with a JSON form (a described record, a list,
// a map, text, a boolean…), or a Result of either, whose error text rejects the call; a body that takes an
// AnswerWriter writes its answer itself and returns json::WrittenJson. Every value is written after the
// responder's answer_opening(), in the buffer that goes to the page. This is the one place where a body's
// outcome becomes the shell's answer.
#pragma once

#include "commands/command_args.h"
#include "shell/app.h"
#include "shell/request.h"
#include "support/record.h"
#include "support/task.h"

#include "base/result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tarnwick {

enum class Mode {
    Sync,  // runs inside the dispatcher on the event-loop thread
    Async, // runs as a detached task on the shell's asynchronous runtime
};

// What a matched call does: the whole command, or only the reading of its arguments (answering null
// when they read), which lets the fuzzer try every reader without running bodies that touch files.
enum class Stage {
    Run,
    ArgumentsOnly,
};

// The answer of one call: a JSON result text after the responder's answer_opening(), or a rejection text.
struct Answer {
    bool ok { false };
    std::string text;
};

using CommandRun = Answer (*)(shell::CommandRequest& request);
// A body that waits on replies runs as a task and answers when the task ends.
using CommandTask = Task<Answer> (*)(shell::CommandRequest& request);

struct Command {
    std::string_view name;
    Mode mode;
    CommandRun run; // null for a task body
    CommandRun read_arguments;
    CommandTask run_task; // null for a body that returns its outcome
};

// An argument key spelled as a template argument: Arg<"path", std::string>.
template<std::size_t N>
struct Key {
    char text[N] {};

    constexpr Key(char const (&literal)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
    [[nodiscard]] constexpr std::string_view view() const { return { text, N - 1 }; }
};

// The application handle, taken from the calling window; it has no key and cannot fail.
struct AppHandle { };

// A json::Writer begun with the text the answer's value follows on its way into the page, for a body that
// writes its answer itself and returns the writer's text as json::WrittenJson: a large answer is then
// written once, in its one buffer. It has no key and cannot fail.
struct AnswerWriter { };

// An argument read from the payload under its key by `read_command_arg`.
template<Key K, typename T>
struct Arg { };

// A value the command layer works out itself at each call, by calling `Make` (such as a file's path); it has
// no key and cannot fail.
template<auto Make>
struct Computed { };

namespace detail {

template<typename Param>
struct ArgReader;

template<>
struct ArgReader<AppHandle> {
    using Type = std::reference_wrapper<shell::App>;

    [[nodiscard]] static std::optional<std::string> read(shell::CommandRequest& request, CommandArgs&, std::optional<Type>& out);
};

template<>
struct ArgReader<AnswerWriter> {
    using Type = json::Writer;

    [[nodiscard]] static std::optional<std::string> read(shell::CommandRequest& request, CommandArgs&, std::optional<Type>& out)
    {
        out.emplace(json::Writer::after(request.responder.answer_opening()));
        return std::nullopt;
    }
};

template<auto Make>
struct ArgReader<Computed<Make>> {
    using Type = decltype(Make());

    [[nodiscard]] static std::optional<std::string> read(shell::CommandRequest&, CommandArgs&, std::optional<Type>& out)
    {
        out.emplace(Make());
        return std::nullopt;
    }
};

template<Key K, typename T>
struct ArgReader<Arg<K, T>> {
    using Type = T;

    [[nodiscard]] static std::optional<std::string> read(shell::CommandRequest&, CommandArgs& args, std::optional<Type>& out)
    {
        auto value = read_command_arg<T>(args, K.view());
        if (!value)
            return argument_error(K.view(), args.command(), value.error());
        out.emplace(std::move(value).value());
        return std::nullopt;
    }
};

// Each to_answer writes a fulfilling answer's value after `opening`, the responder's answer_opening().
[[nodiscard]] Answer to_answer(std::string opening, base::Result<void> const& outcome);

[[nodiscard]] inline Answer to_answer(std::string, json::WrittenJson&& written)
{
    return Answer { true, std::move(written.text) };
}

template<typename T>
[[nodiscard]] Answer written_answer(std::string opening, T const& value)
{
    json::Writer writer = json::Writer::after(std::move(opening));
    json::write(writer, value);
    return Answer { true, writer.take() };
}

template<typename T>
[[nodiscard]] Answer to_answer(std::string opening, base::Result<T> const& outcome)
{
    if (!outcome)
        return Answer { false, outcome.error() };
    return written_answer(std::move(opening), outcome.value());
}

template<typename T>
[[nodiscard]] Answer to_answer(std::string opening, T const& value)
{
    return written_answer(std::move(opening), value);
}

template<typename T>
inline constexpr bool IS_TASK = false;
template<typename T>
inline constexpr bool IS_TASK<Task<T>> = true;

template<auto Body, typename... Values>
inline constexpr bool RETURNS_TASK = IS_TASK<decltype(Body(std::declval<Values&>()...))>;

// The frame of this task owns the arguments, so a body may take them by reference across its waits.
template<auto Body, typename... Values>
[[nodiscard]] Task<Answer> run_task_body(std::string opening, Values... values)
{
    auto outcome = co_await Body(values...);
    co_return to_answer(std::move(opening), std::move(outcome));
}

template<auto Body, typename... Values>
[[nodiscard]] Answer run_body(std::string opening, Values&&... values)
{
    using Outcome = decltype(Body(std::forward<Values>(values)...));
    if constexpr (std::is_void_v<Outcome>) {
        Body(std::forward<Values>(values)...);
        return Answer { true, opening + "null" };
    } else {
        return to_answer(std::move(opening), Body(std::forward<Values>(values)...));
    }
}

template<typename... Params>
using ArgValues = std::tuple<std::optional<typename ArgReader<Params>::Type>...>;

// Reads every argument in declared order into `values`; the failure of the first that does not read.
template<typename... Params, std::size_t... I>
[[nodiscard]] std::optional<std::string> read_arguments(shell::CommandRequest& request, ArgValues<Params...>& values,
    std::index_sequence<I...>)
{
    std::optional<std::string> failure;
    // The arguments take the payload, and what is left of them goes before the body runs.
    CommandArgs args(request.command, std::move(request.payload));
    [[maybe_unused]] auto read_next = [&]<typename Param, std::size_t Index>() {
        if (!failure)
            failure = ArgReader<Param>::read(request, args, std::get<Index>(values));
    };
    (read_next.template operator()<Params, I>(), ...);
    return failure;
}

template<Stage S, auto Body, typename... Params, std::size_t... I>
[[nodiscard]] Answer run_command(shell::CommandRequest& request, std::index_sequence<I...> indices)
{
    ArgValues<Params...> values;
    if (auto failure = read_arguments<Params...>(request, values, indices))
        return Answer { false, std::move(*failure) };
    if constexpr (S == Stage::ArgumentsOnly)
        return Answer { true, request.responder.answer_opening() + "null" };
    else
        return run_body<Body>(request.responder.answer_opening(), std::move(*std::get<I>(values))...);
}

template<Stage S, auto Body, typename... Params>
[[nodiscard]] Answer run(shell::CommandRequest& request)
{
    return run_command<S, Body, Params...>(request, std::index_sequence_for<Params...> {});
}

// A task that ends at once with the rejection `failure`.
[[nodiscard]] Task<Answer> failed_task(std::string failure);

template<auto Body, typename... Params, std::size_t... I>
[[nodiscard]] Task<Answer> run_task_command(shell::CommandRequest& request, std::index_sequence<I...> indices)
{
    ArgValues<Params...> values;
    if (auto failure = read_arguments<Params...>(request, values, indices))
        return failed_task(std::move(*failure));
    return run_task_body<Body>(request.responder.answer_opening(), std::move(*std::get<I>(values))...);
}

template<auto Body, typename... Params>
[[nodiscard]] Task<Answer> run_task(shell::CommandRequest& request)
{
    return run_task_command<Body, Params...>(request, std::index_sequence_for<Params...> {});
}

template<auto Body, typename... Params>
inline constexpr bool BODY_RETURNS_TASK = RETURNS_TASK<Body, typename ArgReader<Params>::Type...>;

}

// One row of a command table.
template<auto Body, typename... Params>
[[nodiscard]] constexpr Command command(std::string_view name, Mode mode)
{
    if constexpr (detail::BODY_RETURNS_TASK<Body, Params...>) {
        return Command { name, mode, nullptr, &detail::run<Stage::ArgumentsOnly, Body, Params...>, &detail::run_task<Body, Params...> };
    } else {
        return Command { name, mode, &detail::run<Stage::Run, Body, Params...>, &detail::run<Stage::ArgumentsOnly, Body, Params...>,
            nullptr };
    }
}

// Matches the request's name against the table's names in table order, byte for byte. No match: returns
// false and leaves the request untouched. A match takes the request: a synchronous command runs here and
// answers before the return; an asynchronous one moves to a detached task on the shell's runtime, which
// reads the arguments, runs the body and answers from its worker thread.
[[nodiscard]] bool dispatch(std::span<Command const> table, shell::CommandRequest&& request, Stage stage = Stage::Run);

}
