/*
 * Answers requests on the app's URI scheme from the host's assets. serve percent-decodes the
 * request path and asks the host for the asset at that path. It then finishes the request with a
 * 200 response that carries the asset's body and MIME type, or with a plain-text 404 when decoding
 * fails or the host has no such asset. register_asset_scheme connects serve to the context, with
 * the host as its data, and marks the scheme secure and CORS-enabled.
 */
#include "gtk/asset_scheme.h"

#include <memory>
#include <string>

namespace shell::gtk {

namespace {

void finish_not_found(WebKitURISchemeRequest* request)
{
    static constexpr char BODY[] = "Not Found";
    // The static body outlives the stream, so no free function is passed; the length leaves out
    // the array's terminating NUL.
    GInputStream* stream = g_memory_input_stream_new_from_data(BODY, sizeof BODY - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof BODY - 1);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_with_asset(WebKitURISchemeRequest* request, detail::ServedAsset asset)
{
    // The body moves into the stream's bytes without a copy and is freed with them.
    auto* body = new std::string(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
        [](gpointer data) { delete static_cast<std::string*>(data); }, body);
    gint64 const length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data)
{
    auto& host = *static_cast<detail::BackendHost*>(user_data);
    // Asset keys are plain paths; the request path is still percent-encoded. A path that does not
    // decode to text without NUL bytes names no asset.
    char* decoded = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
    if (decoded == nullptr) {
        finish_not_found(request);
        return;
    }
    std::string const path { decoded };
    g_free(decoded);
    // An empty path is looked up as "/", the root key.
    std::optional<detail::ServedAsset> asset = host.serve_asset(path.empty() ? "/" : path);
    if (!asset) {
        finish_not_found(request);
        return;
    }
    finish_with_asset(request, std::move(*asset));
}

}

void register_asset_scheme(WebKitWebContext* context, detail::BackendHost& host)
{
    // The host pointer is the handler's data and has no destroy function, which is why the host
    // must outlive the context.
    webkit_web_context_register_uri_scheme(context, APP_SCHEME, serve, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
}

}
