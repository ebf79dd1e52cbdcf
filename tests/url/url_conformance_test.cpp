// Checks the parser against the web-platform-tests URL data (urltestdata, toascii, search setter).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "core/url/url.h"

namespace {

using core::url::Url;
using nlohmann::json;

// Hosts that ICU 72 (Unicode 15.0 IDNA mapping data) cannot pass: the data follows UTS #46
// revision 31 (Unicode 15.1) and later. Each entry is a toascii.json input; urltestdata.json
// has none.
const std::set<std::string> kKnownFailures = {
    // U+180E MONGOLIAN VOWEL SEPARATOR and U+206B ACTIVATE ARABIC FORM SHAPING are default
    // ignorable; Unicode 16 maps them to nothing, ICU 72 still disallows them.
    "look\u180Eout.net",
    "look\u206Bout.net",
    // U+04C0 CYRILLIC LETTER PALOCHKA, U+2F868 (a compatibility ideograph of U+36FC) and U+2183
    // ROMAN NUMERAL REVERSED ONE HUNDRED are mapped from Unicode 16 (the IDNA2008-derived
    // exclusions were dropped); ICU 72 disallows them.
    "\u04C0.com",
    "\U0002F868.com",
    "\u2183.com",
    // U+1E9E LATIN CAPITAL LETTER SHARP S maps to U+00DF from Unicode 15.1; ICU 72 maps it to
    // "ss".
    "\u1E9E.com",
    "\u1E9E.foo.com",
};

std::string read_file(const std::string& name) {
  std::ifstream file(std::string(WPT_URL_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

json load(const std::string& name) {
  const json data = json::parse(read_file(name), nullptr, /*allow_exceptions=*/false);
  return data;
}

// What the URL API getters would return, in the data file's member names.
json components(const Url& url) {
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  const auto query = url.query();
  const auto fragment = url.fragment();
  return json{
      {"href", url.href()},
      {"origin", url.origin()},
      {"protocol", std::string(url.scheme()) + ":"},
      {"username", url.username()},
      {"password", url.password()},
      {"host", url.host_and_port()},
      {"hostname", url.host().value_or("")},
      {"port", port},
      {"pathname", url.path()},
      {"search", query && !query->empty() ? "?" + std::string(*query) : ""},
      {"hash", fragment && !fragment->empty() ? "#" + std::string(*fragment) : ""},
  };
}

struct Counts {
  int run = 0, passed = 0, known = 0;
};

void report(const char* what, const Counts& counts) {
  std::cout << what << ": run " << counts.run << ", passed " << counts.passed << ", known failures "
            << counts.known << "\n";
}

TEST(UrlConformance, UrlTestData) {
  const json data = load("urltestdata.json");
  ASSERT_TRUE(data.is_array()) << "cannot read urltestdata.json";
  Counts counts;
  for (const json& entry : data) {
    if (!entry.is_object())
      continue;  // comments
    const std::string input = entry.at("input").get<std::string>();
    ++counts.run;
    std::string mismatch;
    std::optional<std::expected<Url, std::string>> base;
    if (entry.contains("base") && entry["base"].is_string()) {
      base = core::url::parse(entry["base"].get<std::string>());
    }
    if (base && !base->has_value()) {
      mismatch = "base does not parse: " + base->error();
    } else {
      const auto url = core::url::parse(input, base ? &**base : nullptr);
      if (entry.value("failure", false)) {
        if (url)
          mismatch = "expected failure, got " + url->href();
      } else if (!url) {
        mismatch = "unexpected failure: " + url.error();
      } else {
        const json got = components(*url);
        for (const auto& [key, value] : got.items()) {
          if (entry.contains(key) && entry[key] != value) {
            mismatch += key + ": expected " + entry[key].dump() + ", got " + value.dump() + "; ";
          }
        }
      }
    }
    if (mismatch.empty()) {
      ++counts.passed;
    } else {
      ADD_FAILURE() << "input " << json(input).dump() << " base "
                    << entry.value("base", json()).dump() << ": " << mismatch;
    }
  }
  report("urltestdata.json", counts);
  EXPECT_GT(counts.run, 800);
}

TEST(UrlConformance, ToAscii) {
  const json data = load("toascii.json");
  ASSERT_TRUE(data.is_array()) << "cannot read toascii.json";
  Counts counts;
  for (const json& entry : data) {
    if (!entry.is_object())
      continue;
    const std::string input = entry.at("input").get<std::string>();
    ++counts.run;
    std::string mismatch;
    const auto url = core::url::parse("https://" + input + "/x");
    if (entry["output"].is_null()) {
      if (url)
        mismatch = "expected failure, got " + url->href();
    } else if (!url) {
      mismatch = "unexpected failure: " + url.error();
    } else if (url->host() != entry["output"].get<std::string>()) {
      mismatch = "expected host " + entry["output"].dump() + ", got " +
                 json(url->host().value_or("")).dump();
    }
    if (mismatch.empty()) {
      ++counts.passed;
    } else if (kKnownFailures.contains(input)) {
      ++counts.known;
    } else {
      ADD_FAILURE() << "host " << json(input).dump() << ": " << mismatch;
    }
  }
  report("toascii.json", counts);
  EXPECT_GT(counts.run, 80);
}

TEST(UrlConformance, SearchSetter) {
  const json data = load("setters_tests.json");
  ASSERT_TRUE(data.is_object()) << "cannot read setters_tests.json";
  Counts counts;
  for (const json& entry : data.at("search")) {
    ++counts.run;
    auto url = core::url::parse(entry.at("href").get<std::string>());
    ASSERT_TRUE(url) << entry["href"];
    url->set_query(entry.at("new_value").get<std::string>());
    const json got = components(*url);
    std::string mismatch;
    for (const auto& [key, value] : entry.at("expected").items()) {
      if (got[key] != value) {
        mismatch += key + ": expected " + value.dump() + ", got " + got[key].dump() + "; ";
      }
    }
    if (mismatch.empty()) {
      ++counts.passed;
    } else {
      ADD_FAILURE() << "search = " << entry["new_value"].dump() << " on " << entry["href"] << ": "
                    << mismatch;
    }
  }
  report("setters_tests.json (search)", counts);
  EXPECT_GT(counts.run, 10);
}

}  // namespace
