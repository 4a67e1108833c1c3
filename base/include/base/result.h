// Result<T>: a value or the text that says why there is none; how the shell and the application report
// failure across their module borders.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

// A failure: a human-readable text, shown to the user as it is, and the errno behind it where a system call
// failed.
class Error {
public:
    // An error with the given text.
    static Error from_text(std::string message) { return Error(std::move(message), 0); }
    // An error with the given text, caused by a system call that failed with the errno `code`.
    static Error from_errno(int code, std::string message) { return Error(std::move(message), code); }

    std::string const& message() const& { return m_message; }
    std::string&& message() && { return std::move(m_message); }
    // The errno of the failed system call; 0 when the failure has none.
    int code() const { return m_code; }

private:
    Error(std::string message, int code) : m_message(std::move(message)), m_code(code) { }

    std::string m_message;
    int m_code;
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) { }

    // A failed result with the given text.
    static Result failure(std::string message) { return Error::from_text(std::move(message)); }

    [[nodiscard]] bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & { return std::get<0>(m_storage); }
    [[nodiscard]] T const& value() const& { return std::get<0>(m_storage); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_storage)); }
    [[nodiscard]] std::string const& error() const { return std::get<1>(m_storage).message(); }
    // The failure itself, to pass it on unchanged.
    [[nodiscard]] Error take_error() && { return std::get<1>(std::move(m_storage)); }

private:
    std::variant<T, Error> m_storage;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) { }

    static Result failure(std::string message) { return Error::from_text(std::move(message)); }

    [[nodiscard]] bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] std::string const& error() const { return m_error->message(); }
    [[nodiscard]] Error take_error() && { return std::move(*m_error); }

private:
    std::optional<Error> m_error;
};

}
