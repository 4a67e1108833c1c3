// FakeSentry: a crash-report ingest endpoint on loopback that records the envelopes it is sent.
//
//     FakeSentry sentry;                                    // public key "key"
//     … send to sentry.dsn("42") …
//     ASSERT_TRUE(sentry.wait_for_envelopes(1, std::chrono::seconds(10)));
//     sentry.envelopes()[0].items[0].header["type"] == "event"
//     sentry.answer(FakeSentry::envelope_path("42"), FakeSentry::rate_limited(60));
//
// POST /api/{project}/envelope/ needs "X-Sentry-Auth: Sentry sentry_key=<key>, …" (else 403 with
// X-Sentry-Error); the body is a JSON header line, then per item a JSON item header line and its
// payload ("length" bytes, or up to the next line feed without one), the last line feed optional.
// A body that does not read so is refused with 400 and X-Sentry-Error. An accepted envelope is
// answered 200 {"id": "<32 hex>"}: its event_id without dashes. The standalone program adds
// "envelopes" to GET /__fake/log.
#pragma once

#include "fakes/fake_server.h"

namespace tarnwick::fakes {

struct EnvelopeItem {
    nlohmann::json header;
    std::string payload;
};

struct Envelope {
    std::string project;
    nlohmann::json header;
    std::vector<EnvelopeItem> items;
};

class FakeSentry : public FakeServer {
public:
    explicit FakeSentry(std::string public_key = "key");
    ~FakeSentry() override;

    // "http://KEY@127.0.0.1:PORT/PROJECT".
    [[nodiscard]] std::string dsn(std::string const& project = "42") const;
    // "/api/PROJECT/envelope/", to script the endpoint with.
    [[nodiscard]] static std::string envelope_path(std::string const& project = "42");
    // 429 with "Retry-After: SECONDS".
    [[nodiscard]] static CannedReply rate_limited(int retry_after_seconds);

    // Also forgets the envelopes.
    void clear() override;

    [[nodiscard]] std::vector<Envelope> envelopes() const;
    // Waits until `count` envelopes have been accepted; false when `within` ran out first.
    [[nodiscard]] bool wait_for_envelopes(std::size_t count, std::chrono::milliseconds within) const;

    // Reads an envelope body; nothing when it is not one.
    [[nodiscard]] static std::optional<Envelope> parse_envelope(std::string_view body);

protected:
    void serve(httplib::Request const& request, httplib::Response& response) override;
    void add_to_log(nlohmann::json& log) const override;

private:
    std::string m_public_key;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_received;
    std::vector<Envelope> m_envelopes;
};

}
