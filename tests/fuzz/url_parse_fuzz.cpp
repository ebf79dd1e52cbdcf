// URL parser on arbitrary bytes: never crashes, and a serialised URL parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Parsed on the first call and kept for later inputs; relative references resolve against it.
  static const auto base = core::url::parse("https://panel.orvik.example/app/page?q#f");
  for (const core::url::Url* against : {static_cast<const core::url::Url*>(nullptr), &*base}) {
    const auto url = core::url::parse(input, against);
    if (!url)
      continue;
    // No base is passed here: a result resolved against one must serialise as an absolute URL.
    const auto again = core::url::parse(url->href());
    if (!again || again->href() != url->href() || again->origin() != url->origin())
      std::abort();
    auto copy = *url;
    // The raw input becomes the query; the changed URL must still parse.
    copy.set_query(input);
    if (!core::url::parse(copy.href()))
      std::abort();
  }
  return 0;
}
