// FakeTmdb: TMDB's v3 API and image server on loopback, over the small catalogue in
// tests/fakes/tmdb_catalogue.json.
//
//     FakeTmdb tmdb;
//     client.get(tmdb.api_base() + "/search/movie", { { "api_key", "k" }, { "query", "Heat" } }, …);
//     tmdb.answer("/3/movie/949", FakeTmdb::not_found());      // any route can be scripted
//
// The catalogue: Heat (1995), The Matrix (1999), Rocky II (1979), four "The Lord of the Rings" titles
// (1978, 2001, 2002, 2003), 1917 (2019), "The Quiet Orchard" (release_date "", runtime null, no
// credits), "Paper Lanterns" (no release_date member, runtime 0) and "Salt Marsh" (2011, poster and
// backdrop null, no images).
//
// Routes, each answered as TMDB does:
//   GET /3/search/movie?api_key&query&page&language[&year]   catalogue order; a title matches when it
//       contains the query without case (the query trimmed); a non-empty year keeps that release year
//   GET /3/movie/{id}[?append_to_response=credits]           details, with credits when asked
//   GET /3/movie/{id}/images                                 posters, backdrops and logos
//   an empty api_key: 401 (code 7); an unknown id or path: 404 (code 34)
//   GET /t/p/{size}/{name}.jpg or .png                       a small real JPEG or PNG
#pragma once

#include "fakes/fake_server.h"

namespace tarnwick::fakes {

class FakeTmdb : public FakeServer {
public:
    FakeTmdb();
    ~FakeTmdb() override;

    // "http://127.0.0.1:PORT/3" and "http://127.0.0.1:PORT/t/p", in the form of the built-in bases.
    [[nodiscard]] std::string api_base() const { return url() + "/3"; }
    [[nodiscard]] std::string image_base() const { return url() + "/t/p"; }

    // TMDB's error replies.
    [[nodiscard]] static CannedReply invalid_key();                      // 401, status_code 7
    [[nodiscard]] static CannedReply not_found();                        // 404, status_code 34
    [[nodiscard]] static CannedReply rate_limited(int retry_after_seconds); // 429, status_code 25, Retry-After

protected:
    void serve(httplib::Request const& request, httplib::Response& response) override;

private:
    void search(httplib::Request const& request, httplib::Response& response) const;
    void details(nlohmann::json const& movie, httplib::Request const& request, httplib::Response& response) const;
    void images(nlohmann::json const& movie, httplib::Response& response) const;
    void image_bytes(std::string const& size, std::string const& name, httplib::Response& response) const;
    nlohmann::json const* movie(std::string const& id) const;

    nlohmann::json m_catalogue;
    std::string m_jpeg;
    std::string m_png;
};

}
