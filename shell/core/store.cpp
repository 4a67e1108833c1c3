#include "core/store_registry.h"

#include "core/json_text.h"
#include "core/store_file.h"
#include "shell/known_folders.h"

#include "base/files.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <pthread.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shell::detail {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Parses one JSON value; nothing when `text` is not one. nlohmann reads "-0" as the integer 0, which would be
// written back as "0"; it is kept as the floating-point -0.0 instead, which is what the text says.
std::optional<Json> parse_json(std::string_view text)
{
    auto keep_negative_zero = [](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::value && parsed.is_number_integer() && !parsed.is_number_unsigned()
            && parsed.get<std::int64_t>() == 0)
            parsed = -0.0;
        return true;
    };
    Json parsed = Json::parse(text, keep_negative_zero, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Reads a store file; anything but a readable JSON object gives the empty object. A file that exists but is not
// a regular file, or cannot be read, is named on the standard error stream with the reason.
Json read_store_file(std::filesystem::path const& file)
{
    // A store is read whole, however long.
    auto text = base::files::read_regular_bytes(file.string(), std::numeric_limits<std::size_t>::max());
    if (!text) {
        base::Error const refused = std::move(text).take_error();
        if (refused.code() != ENOENT)
            std::fprintf(stderr, "tarnwick: the store %s opens empty: %s\n", file.c_str(), refused.message().c_str());
        return Json::object();
    }
    auto parsed = parse_json(text.value());
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

class FileStore;

// The stores of the process and the one timer thread of their automatic saves. Never destroyed, so
// the timer thread and the exit save can use it to the very end of the process.
class StoreRegistry {
public:
    static StoreRegistry& instance()
    {
        static StoreRegistry* const registry = new StoreRegistry;
        return *registry;
    }

    base::Result<std::shared_ptr<Store>> open(std::filesystem::path const& file);
    void schedule_save(FileStore* store);
    std::vector<std::shared_ptr<FileStore>> stores();

private:
    [[noreturn]] void run_timer();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::shared_ptr<FileStore>> m_stores;
    std::map<FileStore*, Clock::time_point> m_due;
    bool m_timer_started { false };
};

// One store: the JSON object of its file, in memory, behind a lock.
class FileStore final : public Store {
public:
    explicit FileStore(std::filesystem::path file)
        : m_file(std::move(file))
        , m_data(read_store_file(m_file))
    {
    }

    std::optional<std::string> get(std::string const& key) const override
    {
        std::lock_guard lock { m_mutex };
        auto const found = m_data.find(key);
        if (found == m_data.end())
            return std::nullopt;
        return to_json_text(*found);
    }

    base::Result<void> set(std::string const& key, std::string_view json) override
    {
        auto value = parse_json(json);
        if (!value)
            return base::Error::from_text("cannot set the store member \"" + key + "\": the value is not one JSON value");
        {
            std::lock_guard lock { m_mutex };
            m_data[key] = std::move(*value);
            m_dirty = true;
        }
        StoreRegistry::instance().schedule_save(this);
        return {};
    }

    base::Result<void> save() override
    {
        std::lock_guard lock { m_mutex };
        return save_locked();
    }

    // Saves when there are changes not yet written.
    void save_if_changed()
    {
        std::lock_guard lock { m_mutex };
        if (!m_dirty)
            return;
        if (auto saved = save_locked(); !saved)
            std::fprintf(stderr, "tarnwick: %s\n", saved.error().c_str());
    }

private:
    base::Result<void> save_locked()
    {
        auto written = replace_store_file(m_file, to_json_text(m_data, 2) + "\n");
        if (written)
            m_dirty = false;
        return written;
    }

    std::filesystem::path const m_file;
    mutable std::mutex m_mutex;
    Json m_data;
    bool m_dirty { false };
};

base::Result<std::shared_ptr<Store>> StoreRegistry::open(std::filesystem::path const& file)
{
    std::lock_guard lock { m_mutex };
    if (m_stores.empty())
        std::atexit(save_open_stores);
    auto& store = m_stores[file.string()];
    if (!store)
        store = std::make_shared<FileStore>(file);
    return std::shared_ptr<Store> { store };
}

void StoreRegistry::schedule_save(FileStore* store)
{
    {
        std::lock_guard lock { m_mutex };
        m_due[store] = Clock::now() + STORE_AUTOSAVE_DELAY_MS;
        if (!m_timer_started) {
            m_timer_started = true;
            std::thread([this] { run_timer(); }).detach();
        }
    }
    m_wake.notify_one();
}

std::vector<std::shared_ptr<FileStore>> StoreRegistry::stores()
{
    std::lock_guard lock { m_mutex };
    std::vector<std::shared_ptr<FileStore>> open;
    for (auto const& [path, store] : m_stores)
        open.push_back(store);
    return open;
}

void StoreRegistry::run_timer()
{
    pthread_setname_np(pthread_self(), "store-autosave");
    std::unique_lock lock { m_mutex };
    for (;;) {
        if (m_due.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto earliest = m_due.begin();
        for (auto entry = m_due.begin(); entry != m_due.end(); ++entry) {
            if (entry->second < earliest->second)
                earliest = entry;
        }
        if (Clock::now() < earliest->second) {
            m_wake.wait_until(lock, earliest->second);
            continue;
        }
        FileStore* const store = earliest->first;
        m_due.erase(earliest);
        // Stores are never removed from the registry, so the pointer stays valid without the lock.
        lock.unlock();
        store->save_if_changed();
        lock.lock();
    }
}

bool stays_inside(std::filesystem::path const& relative)
{
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        return false;
    for (auto const& part : relative) {
        if (part == "..")
            return false;
    }
    return relative.has_filename();
}

}

base::Result<std::shared_ptr<Store>> open_store(std::string_view identifier, std::string_view relative_path)
{
    std::filesystem::path const relative { relative_path };
    if (!stays_inside(relative))
        return base::Error::from_text("cannot open the store \"" + std::string { relative_path } + "\": a store path must be a relative file path inside the application-data folder");
    auto folder = app_config_folder(identifier);
    if (!folder)
        return base::Error::from_text("cannot open the store \"" + std::string { relative_path } + "\": the application-data folder cannot be determined (XDG_CONFIG_HOME and HOME are unset and the user has no home folder)");
    return StoreRegistry::instance().open((*folder / relative).lexically_normal());
}

void save_open_stores()
{
    for (auto const& store : StoreRegistry::instance().stores())
        store->save_if_changed();
}

}
