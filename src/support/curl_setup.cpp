/*
 * Runs libcurl's process-wide set-up once and reports its outcome.
 */
#include "support/curl_setup.h"

#include <curl/curl.h>

#include <string>

namespace tarnwick::http {

base::Result<void> global_init()
{
    // The static runs curl_global_init on the first call only; a failure is returned again by
    // every later call.
    static CURLcode const outcome = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (outcome != CURLE_OK)
        return base::Result<void>::failure(std::string("libcurl could not be set up: ") + curl_easy_strerror(outcome));
    return {};
}

}
