// ChildProcess: a program a test starts with pipes on its standard input and output, for the programs
// that announce themselves with a first line "listening URL" and stop at the end of their input (the
// harness, the standalone fakes).
//
//     ChildProcess fake({ TARNWICK_FAKE_TMDB, "--latency-ms", "20" });
//     std::string const url = fake.read_listening_line();   // "http://127.0.0.1:PORT"
//     EXPECT_EQ(fake.stop(), 0);
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tarnwick::test {

// Where the program's standard error goes: where this process's goes, or into the pipe of its output.
enum class ErrorOutput {
    Inherited,
    Captured,
};

class ChildProcess {
public:
    // Starts arguments[0] with `arguments`, in this process's environment with `environment` set over it.
    explicit ChildProcess(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> const& environment = {},
        ErrorOutput error_output = ErrorOutput::Inherited)
    {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            std::string const entry { *variable };
            bool replaced = false;
            for (auto const& [name, value] : environment)
                replaced = replaced || entry.rfind(name + "=", 0) == 0;
            if (!replaced)
                variables.push_back(entry);
        }
        for (auto const& [name, value] : environment)
            variables.push_back(name + "=" + value);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (error_output == ErrorOutput::Captured)
            posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        int const spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_stdin = input[1];
        m_stdout = output[0];
        if (spawned != 0) {
            m_pid = -1;
            close_pipes();
            throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
        }
    }

    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // Stops the program if it still runs.
    ~ChildProcess() { stop(); }

    // Reads the first line, which must be "listening URL", and returns the URL.
    std::string read_listening_line(std::chrono::seconds within = std::chrono::seconds(30))
    {
        std::string line;
        auto const deadline = std::chrono::steady_clock::now() + within;
        while (line.find('\n') == std::string::npos) {
            pollfd watched { m_stdout, POLLIN, 0 };
            if (std::chrono::steady_clock::now() > deadline || poll(&watched, 1, 100) < 0)
                throw std::runtime_error("the program did not say where it listens");
            if (!(watched.revents & (POLLIN | POLLHUP)))
                continue;
            char c = 0;
            if (read(m_stdout, &c, 1) != 1)
                throw std::runtime_error("the program ended before it listened");
            line += c;
        }
        std::string const prefix = "listening ";
        if (line.rfind(prefix, 0) != 0)
            throw std::runtime_error("unexpected first line: " + line);
        return line.substr(prefix.size(), line.size() - prefix.size() - 1);
    }

    // What the program writes from here until it closes its output (when it ends, at the latest), reading
    // for at most `within`.
    std::string read_output(std::chrono::seconds within = std::chrono::seconds(30))
    {
        std::string output;
        auto const deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched { m_stdout, POLLIN, 0 };
            if (poll(&watched, 1, 100) < 0 && errno != EINTR)
                break;
            if (!(watched.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t const got = read(m_stdout, buffer, sizeof buffer);
            if (got <= 0)
                break;
            output.append(buffer, static_cast<std::size_t>(got));
        }
        return output;
    }

    // Closes the program's standard input and leaves its output open to be read.
    void close_input()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    // Ends the program by closing its standard input; returns its exit status (-1 when it had to be killed).
    int stop()
    {
        close_pipes();
        if (m_pid <= 0)
            return m_exit_status;
        (void)wait_for_end();
        return m_exit_status;
    }

    // Waits for the program to end by itself, killing it after `limit`; returns its wait status.
    int wait_for_end(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            usleep(10'000);
        }
        m_exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return status;
    }

    // The process id while the program runs.
    pid_t pid() const { return m_pid; }

    // Sends a signal to the running program.
    void signal(int signal_number) const { kill(m_pid, signal_number); }

private:
    void close_pipes()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_stdout >= 0)
            close(m_stdout);
        m_stdin = m_stdout = -1;
    }

    pid_t m_pid { -1 };
    int m_stdin { -1 };
    int m_stdout { -1 };
    int m_exit_status { -1 };
};

}
