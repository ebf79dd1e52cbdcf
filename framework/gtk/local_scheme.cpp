/*
 * Answers WebKit's requests for the local scheme out of the application's assets.
 * serve_local_asset checks the address, loads the asset and picks a content type by its path. Both
 * outcomes, the asset or a plain 404, end in finish, which hands WebKit the response and releases
 * the body.
 */
#include <array>
#include <utility>

#include "framework/context.h"
#include "framework/gtk/gtk_backend.h"

namespace framework::gtk {
namespace {

constexpr std::array<std::pair<std::string_view, const char*>, 17> kContentTypes = {{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/vnd.microsoft.icon"},
    {".wasm", "application/wasm"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
}};

// Compares the end of the path, case included: "/app.mjs" gives text/javascript, "/LOGO.PNG" the
// fallback. No extension is a suffix of another, so the order of the table does not matter.
const char* content_type(std::string_view path) {
  for (const auto& [extension, type] : kContentTypes) {
    if (path.ends_with(extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

// Takes over the caller's reference to body and drops it at the end; the stream holds its own
// while WebKit reads.
void finish(WebKitURISchemeRequest* request, int status, const char* type, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view kText = "not found";
  finish(request, 404, "text/plain", g_bytes_new_static(kText.data(), kText.size()));
}

}  // namespace

void serve_local_asset(WebKitURISchemeRequest* request, const Context& context) {
  // Only the one local host is served.
  std::string prefix = std::string(kLocalScheme) + "://" + std::string(kLocalHost) + "/";
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* raw_path = webkit_uri_scheme_request_get_path(request);
  if (uri == nullptr || raw_path == nullptr || !std::string_view(uri).starts_with(prefix)) {
    not_found(request);
    return;
  }
  std::string path = raw_path;
  // Rewritten before the lookup, so that content_type sees the ".html" too.
  if (path.empty() || path == "/") {
    path = "/index.html";
  }
  auto bytes = context.assets.load(path);
  if (!bytes) {
    not_found(request);
    return;
  }
  // The vector moves to the heap so that the GBytes can point at its bytes without a copy; the
  // free function deletes it with the last reference.
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
  finish(request, 200, content_type(path), body);
}

}  // namespace framework::gtk
