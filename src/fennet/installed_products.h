// The maker's installed programs, as the uninstall entries of the registry list them.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/json.h"
#include "framework/runtime.h"
#include "platform/process_starter.h"

namespace fennet {

// A JSON value whose object members are kept sorted by key.
using SortedJson = nlohmann::json;

// The PowerShell command text of the listing.
std::string listing_script();

// PowerShell, hidden, with the listing script; output captured, errors dropped, no input.
platform::ProcessCommand listing_command();

// With `location` filled from the folder of the `icon` path when it is not a text or empty. Any
// value that is not an object comes back unchanged.
SortedJson fill_product_location(SortedJson entry);

// PowerShell's output as the list of entries: leading byte-order marks and the white space around
// removed, one object taken as a list of one, anything that is not a list of objects or an object
// an empty list. Every entry passed through fill_product_location, members sorted by key.
framework::Json installed_products_from_output(std::string_view output);

// Runs the listing through starter; every failure gives the empty list.
framework::Json query_installed_products(platform::ProcessStarter& starter);

// The listing command's body: query_installed_products on runtime's blocking pool; answer gets the
// list, or the runtime's text when the query could not run.
void orvik_fennet_installed(
    platform::ProcessStarter& starter, framework::Runtime& runtime,
    std::function<void(std::expected<framework::Json, std::string>)> answer);

}  // namespace fennet
