// Result<T>: a value or an error text, the shell's way of reporting failure across its interface.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

// The failure text that both Result<T> and Result<void> carry.
struct Error {
    std::string message;
};

template<typename T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function returning Result<T> can return either a T or
    // an Error directly.
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) { }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    // std::get throws std::bad_variant_access when the other alternative is held, as with value()
    // on a failure or error() on a success.
    T& value() & { return std::get<0>(m_storage); }
    T const& value() const& { return std::get<0>(m_storage); }
    T&& value() && { return std::get<0>(std::move(m_storage)); }
    std::string const& error() const { return std::get<1>(m_storage).message; }

private:
    std::variant<T, Error> m_storage;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    // Only this constructor sets m_failed; a default-constructed Result<void> is a success with an
    // empty error text.
    Result(Error error) : m_error(std::move(error.message)), m_failed(true) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    std::string const& error() const { return m_error; }

private:
    std::string m_error;
    bool m_failed { false };
};

}
