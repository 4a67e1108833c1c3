// Harness: runs build/tarnwick-harness for a test in a fresh temporary home and talks to it over HTTP.
//
//   tarnwick::test::Harness harness;                       // started, listening, key read
//   tarnwick::test::Harness aimed({ "--tmdb-api-base", url }); // with extra harness options
//   auto answer = harness.invoke("get_settings");          // answer.ok, answer.value
//   harness.queue_dialog_answer(R"(["/tmp/a"])");          // the next open dialog picks /tmp/a
#pragma once

#include "child_process.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::test {

// One HTTP answer: status, body and headers (names lower-cased).
struct HttpReply {
    long status { 0 };
    std::string body;
    std::map<std::string, std::string> headers;
};

// What a command answered: ok with its result, or not ok with its error value (a text for commands).
struct Answer {
    bool ok { false };
    nlohmann::json value;
    long status { 0 };
};

// A file written into the temporary home before the harness starts: its path inside the home and its text.
struct HomeFile {
    std::string path;
    std::string text;
};

class Harness {
public:
    // Starts the harness with extra command-line options and environment variables (HOME and the XDG folders are set),
    // after writing `files` into its home. Its standard error goes where this process's goes, or with
    // ErrorOutput::Captured to read_output().
    explicit Harness(std::vector<std::string> options = {}, std::vector<std::pair<std::string, std::string>> environment = {},
        std::vector<HomeFile> const& files = {}, ErrorOutput error_output = ErrorOutput::Inherited)
    {
        static bool const curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!curl_ready)
            throw std::runtime_error("curl_global_init failed");
        std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-harness-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_home = folder;
        environment.insert(environment.begin(), { { "HOME", m_home.string() },
            { "XDG_CONFIG_HOME", (m_home / ".config").string() }, { "XDG_DATA_HOME", (m_home / ".local" / "share").string() } });
        std::vector<std::string> arguments { TARNWICK_HARNESS, "--listen", "127.0.0.1:0" };
        arguments.insert(arguments.end(), options.begin(), options.end());
        try {
            for (auto const& file : files) {
                std::filesystem::path const path = m_home / file.path;
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << file.text;
            }
            m_process = std::make_unique<ChildProcess>(std::move(arguments), environment, error_output);
            m_url = m_process->read_listening_line();
            m_key = read_key();
        } catch (...) {
            release();
            throw;
        }
    }

    Harness(Harness const&) = delete;
    Harness& operator=(Harness const&) = delete;

    // Stops the harness (if still running) and removes its home.
    ~Harness() { release(); }

    // The base URL, "http://127.0.0.1:PORT".
    std::string const& url() const { return m_url; }
    // The temporary home: HOME, with XDG_CONFIG_HOME at .config and XDG_DATA_HOME at .local/share.
    std::filesystem::path const& home() const { return m_home; }
    // The bridge key as the Tarnwick-Key header carries it: percent-encoded, since the server decodes it.
    std::string header_key() const
    {
        std::string encoded;
        for (char const c : m_key)
            encoded += c == '%' ? std::string("%25") : std::string(1, c);
        return encoded;
    }

    // The bridge key, read from the served bridge script as a page would run it.
    std::string const& key() const { return m_key; }

    // Calls a command with its arguments as JSON text (sent unchanged); safe from several threads.
    Answer invoke(std::string const& command, std::string const& args_json = "{}")
    {
        return answer_of(post("/invoke", "{\"cmd\":" + nlohmann::json(command).dump() + ",\"args\":" + args_json + "}"));
    }

    // Calls a command with a raw byte payload, given as base64 text.
    Answer invoke_bytes(std::string const& command, std::string const& base64)
    {
        return answer_of(post("/invoke", nlohmann::json { { "cmd", command }, { "bytes", base64 } }.dump()));
    }

    // POSTs a body with the bridge key (unless `headers` sets Tarnwick-Key itself) and extra headers.
    HttpReply post(std::string const& path, std::string const& body, std::vector<std::string> headers = {})
    {
        bool has_key = false;
        for (auto const& header : headers)
            has_key = has_key || header.rfind("Tarnwick-Key:", 0) == 0;
        if (!has_key)
            headers.push_back("Tarnwick-Key: " + header_key());
        headers.push_back("Content-Type: application/json");
        return request(path, &body, headers);
    }

    HttpReply get(std::string const& path) { return request(path, nullptr, {}); }

    // Queues the next answer of the open dialog: "null", "\"PATH\"" or "[\"PATH\", …]".
    void queue_dialog_answer(std::string const& answer_json)
    {
        HttpReply const reply = post("/dialog", "{\"answer\":" + answer_json + "}");
        if (reply.status != 200)
            throw std::runtime_error("POST /dialog: " + reply.body);
    }

    // The URLs the URL opener was asked to open, in order.
    std::vector<std::string> opened() { return nlohmann::json::parse(get("/opened").body).get<std::vector<std::string>>(); }

    // Ends the harness by closing its standard input; returns its exit status (-1 when it had to be killed).
    int stop() { return m_process ? m_process->stop() : -1; }

    // Closes the harness's standard input, which ends it, and leaves its output to be read.
    void close_input() { m_process->close_input(); }

    // What the harness writes after its first line, until it closes its output or `within` runs out.
    std::string read_output(std::chrono::seconds within = std::chrono::seconds(30)) { return m_process->read_output(within); }

    // Waits for the harness to end by itself, killing it after `limit`; returns its wait status.
    int wait_for_end(std::chrono::seconds limit = std::chrono::seconds(20)) { return m_process->wait_for_end(limit); }

    // Sends a signal to the running harness.
    void signal(int signal_number) const { m_process->signal(signal_number); }

    // The process id of the running harness.
    pid_t pid() const { return m_process->pid(); }

private:
    // The bridge script holds the key as `const KEY = "…";` (Z85 has no quote or backslash).
    std::string read_key()
    {
        std::string const script = get("/__tarnwick/bridge.js").body;
        std::string const marker = "const KEY = \"";
        std::size_t const start = script.find(marker);
        std::size_t const end = start == std::string::npos ? start : script.find('"', start + marker.size());
        if (end == std::string::npos)
            throw std::runtime_error("no key in the bridge script");
        return script.substr(start + marker.size(), end - start - marker.size());
    }

    static Answer answer_of(HttpReply const& reply)
    {
        nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        if (body.is_object() && body.contains("ok"))
            return Answer { reply.status == 200, body["ok"], reply.status };
        if (body.is_object() && body.contains("error"))
            return Answer { false, body["error"], reply.status };
        return Answer { false, reply.body, reply.status };
    }

    HttpReply request(std::string const& path, std::string const* body, std::vector<std::string> const& headers)
    {
        CURL* curl = curl_easy_init();
        if (curl == nullptr)
            throw std::runtime_error("curl_easy_init failed");
        HttpReply reply;
        std::string const address = m_url + path;
        curl_slist* list = nullptr;
        for (auto const& header : headers)
            list = curl_slist_append(list, header.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        // Each request has its own connection: libcurl does not support a connection cache shared by
        // concurrent threads, and tests call from several at once.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        if (body != nullptr) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, add_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
        CURLcode const result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_slist_free_all(list);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK)
            throw std::runtime_error(address + ": " + curl_easy_strerror(result));
        return reply;
    }

    static std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target)
    {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    static std::size_t add_header(char* data, std::size_t size, std::size_t count, void* target)
    {
        std::string const line { data, size * count };
        std::size_t const colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t const start = line.find_first_not_of(' ', colon + 1);
            std::size_t const end = line.find_last_not_of("\r\n");
            (*static_cast<std::map<std::string, std::string>*>(target))[name]
                = start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
        }
        return size * count;
    }

    void release()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    std::filesystem::path m_home;
    std::string m_url;
    std::string m_key;
    std::unique_ptr<ChildProcess> m_process;
};

}
