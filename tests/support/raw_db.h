// RawDb: a SQLite connection of the test's own beside the application's, as another program would hold
// one. It has no busy timeout: a statement that meets another connection's lock fails at once.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

class RawDb {
public:
    explicit RawDb(std::filesystem::path const& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK); }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(RawDb const&) = delete;
    RawDb& operator=(RawDb const&) = delete;

    // Runs every statement of `sql`; SQLite's message when one fails, else nothing.
    [[nodiscard]] std::optional<std::string> run(std::string const& sql)
    {
        char* message = nullptr;
        std::optional<std::string> error;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return error;
    }

    void exec(std::string const& sql) { EXPECT_EQ(run(sql), std::nullopt) << sql; }

    // The first column of every row of `sql`, as text, with `parameter` bound to ?1 when given.
    std::vector<std::string> column(std::string const& sql, std::optional<std::string> const& parameter = std::nullopt)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        if (parameter)
            sqlite3_bind_text(statement, 1, parameter->data(), static_cast<int>(parameter->size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* m_db { nullptr };
};

}
