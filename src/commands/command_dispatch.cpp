#include "commands/command_dispatch.h"

#include "shell/runtime.h"

#include "base/fatal.h"

#include <algorithm>
#include <memory>

namespace tarnwick {

namespace detail {

std::optional<std::string> ArgReader<AppHandle>::read(shell::CommandRequest& request, CommandArgs&, std::optional<Type>& out)
{
    // The shell hands every call the application of its window; a call without one is a broken invariant.
    if (!request.window.app)
        base::fatal("a command call arrived without its application handle");
    out.emplace(*request.window.app);
    return std::nullopt;
}

Answer to_answer(std::string opening, base::Result<void> const& outcome)
{
    if (!outcome)
        return Answer { false, outcome.error() };
    return Answer { true, opening + "null" };
}

Task<Answer> failed_task(std::string failure)
{
    co_return Answer { false, std::move(failure) };
}

}

namespace {

// A task of a command goes on, after each reply it waited for, on a worker of the shell's runtime.
class RuntimeExecutor final : public Executor {
public:
    void post(std::coroutine_handle<> task) override
    {
        shell::async_runtime().spawn([task] { task.resume(); });
    }
};

RuntimeExecutor RUNTIME_EXECUTOR;

void deliver(shell::CommandRequest& request, Answer answer)
{
    if (answer.ok)
        request.responder.resolve_written(std::move(answer.text));
    else
        request.responder.reject(std::move(answer.text));
}

}

bool dispatch(std::span<Command const> table, shell::CommandRequest&& request, Stage stage)
{
    auto const row = std::find_if(table.begin(), table.end(), [&](Command const& command) { return command.name == request.command; });
    if (row == table.end())
        return false;
    if (stage == Stage::Run && row->run_task != nullptr) {
        // A task body waits on replies without holding its worker, so it needs the runtime's workers.
        if (row->mode != Mode::Async)
            base::fatal("the command " + std::string(row->name) + " waits on replies but is not asynchronous");
        auto call = std::make_shared<shell::CommandRequest>(std::move(request));
        CommandTask const run_task = row->run_task;
        shell::async_runtime().spawn([call, run_task] {
            start_detached(run_task(*call), RUNTIME_EXECUTOR, [call](Answer answer) { deliver(*call, std::move(answer)); });
        });
        return true;
    }
    CommandRun const run = stage == Stage::Run ? row->run : row->read_arguments;

    if (row->mode == Mode::Sync) {
        shell::CommandRequest call = std::move(request);
        deliver(call, run(call));
        return true;
    }

    // The task owns the whole request; std::function needs a copyable callable, hence the shared owner.
    auto call = std::make_shared<shell::CommandRequest>(std::move(request));
    shell::async_runtime().spawn([call, run] { deliver(*call, run(*call)); });
    return true;
}

}
