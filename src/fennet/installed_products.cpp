#include "src/fennet/installed_products.h"

#include "build_settings.h"
#include "core/text/utf.h"
#include "core/text/white_space.h"

namespace fennet {
namespace {

constexpr std::string_view kScriptBeforePattern =
    R"([Console]::OutputEncoding=[Text.Encoding]::UTF8; $r=@(); foreach($p in 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*','HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*','HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*'){ Get-ItemProperty $p -ErrorAction SilentlyContinue | Where-Object { ([string]$_.Publisher + ' ' + [string]$_.PSChildName) -match ')";
constexpr std::string_view kScriptAfterPattern =
    R"(' } | ForEach-Object { $r += [pscustomobject]@{key=[string]$_.PSChildName;name=[string]$_.DisplayName;version=[string]$_.DisplayVersion;location=[string]$_.InstallLocation;icon=[string]$_.DisplayIcon} } }; ConvertTo-Json -InputObject @($r) -Compress)";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The length of a leading drive ("C:") and root separators of path.
std::size_t prefix_length(std::string_view path) {
  std::size_t length = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    length = 2;
  }
  while (length < path.size() && is_separator(path[length])) {
    ++length;
  }
  return length;
}

// The path without its last component, for Windows ("C:\a\b") and POSIX forms; none when it has no
// component (empty, a bare drive or root). A single relative name gives the empty text.
std::optional<std::string> parent_path(std::string_view path) {
  const std::size_t prefix = prefix_length(path);
  std::size_t end = path.size();
  while (end > prefix && is_separator(path[end - 1])) {
    --end;
  }
  if (end == prefix) {
    return std::nullopt;
  }
  std::size_t cut = end;
  while (cut > prefix && !is_separator(path[cut - 1])) {
    --cut;
  }
  while (cut > prefix && is_separator(path[cut - 1])) {
    --cut;
  }
  return std::string(path.substr(0, cut));
}

}  // namespace

std::string listing_script() {
  std::string script(kScriptBeforePattern);
  script += build_settings::kMakerNameFa;
  script += "|orvik";
  script += kScriptAfterPattern;
  return script;
}

platform::ProcessCommand listing_command() {
  return {.program = "powershell",
          .arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                        listing_script()},
          .hidden = true,
          .standard_output = platform::ChildOutput::capture,
          .standard_error = platform::ChildOutput::discard,
          .null_input = true};
}

SortedJson fill_product_location(SortedJson entry) {
  if (!entry.is_object()) {
    return entry;
  }
  if (auto location = entry.find("location"); location != entry.end() && location->is_string() &&
                                              !location->get_ref<const std::string&>().empty()) {
    return entry;
  }
  auto icon = entry.find("icon");
  if (icon == entry.end() || !icon->is_string()) {
    return entry;
  }
  std::string_view path = icon->get_ref<const std::string&>();
  while (!path.empty() && path.front() == '"') {
    path.remove_prefix(1);
  }
  while (!path.empty() && path.back() == '"') {
    path.remove_suffix(1);
  }
  path = path.substr(0, path.find(','));
  if (std::optional<std::string> parent = parent_path(path)) {
    entry["location"] = std::move(*parent);
  }
  return entry;
}

framework::Json installed_products_from_output(std::string_view output) {
  const std::string text = core::text::utf8_with_replacement(output);
  std::string_view rest = text;
  while (rest.starts_with(kByteOrderMark)) {
    rest.remove_prefix(kByteOrderMark.size());
  }
  rest = core::text::trim_white_space(rest);
  SortedJson parsed = SortedJson::parse(rest, nullptr, false);
  SortedJson entries = SortedJson::array();
  if (parsed.is_object()) {
    entries.push_back(std::move(parsed));
  } else if (parsed.is_array()) {
    entries = std::move(parsed);
  }
  framework::Json products = framework::Json::array();
  for (SortedJson& entry : entries) {
    products.push_back(framework::Json(fill_product_location(std::move(entry))));
  }
  return products;
}

framework::Json query_installed_products(platform::ProcessStarter& starter) {
  auto finished = starter.run(listing_command());
  if (!finished) {
    return framework::Json::array();
  }
  return installed_products_from_output(finished->standard_output);
}

void orvik_fennet_installed(
    platform::ProcessStarter& starter, framework::Runtime& runtime,
    std::function<void(std::expected<framework::Json, std::string>)> answer) {
  runtime.spawn_blocking([&starter] { return query_installed_products(starter); },
                         std::move(answer));
}

}  // namespace fennet
