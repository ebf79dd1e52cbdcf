/*
 * Reads the arguments that menu and tray calls share and answers each with a value or an error
 * text. A resource id is looked up under the label of the calling window, and a failure at any
 * step goes back to the caller as an unexpected string. Absent optional arguments are successes
 * with an empty value, so callers test for an error first and for absence second. An icon is
 * copied out of its image resource and carries its charge against the page's budget with it.
 */
#include "framework/commands/menu_resources.h"

#include "framework/app_core.h"
#include "framework/args.h"
#include "framework/backend.h"
#include "framework/commands/images.h"

namespace framework::commands {
namespace {

// The raw value under `key`: nullptr for a missing key or null.
std::expected<const Json*, std::string> raw(const Invoke& call, std::string_view key) {
  // A bytes payload has no keys, so even an optional argument is an error here and not an absent
  // one.
  if (!std::holds_alternative<Json>(call.payload)) {
    return std::unexpected(invalid_argument(call, key,
                                            "command " + call.command +
                                                " expected a value for key " + std::string(key) +
                                                " but the IPC call used a bytes payload"));
  }
  const Json& object = std::get<Json>(call.payload);
  // A payload that is JSON but no object counts as having no keys, so each argument read from it
  // is missing.
  if (!object.is_object()) {
    return nullptr;
  }
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    return nullptr;
  }
  // The pointer reaches into the call's own payload and is good only as long as that payload is.
  return &*found;
}

}  // namespace

std::string invalid_argument(const Invoke& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command +
         "`: " + std::string(reason);
}

std::size_t MenuResource::bytes() const {
  // An icon's pixels are charged when copied (icon_of_image).
  return sizeof(MenuNode) + node_->text().size() + node_->id().size();
}

std::expected<std::shared_ptr<MenuNode>, std::string> menu_argument(const Invoke& call,
                                                                    std::string_view key) {
  auto id = args::u64(call, key);
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto resource = call.app.resources().get<MenuResource>(call.window.label(), *id);
  if (!resource) {
    return std::unexpected(std::move(resource.error()));
  }
  return (*resource)->node();
}

std::expected<std::shared_ptr<MenuNode>, std::string> container_argument(const Invoke& call,
                                                                         std::string_view key) {
  auto node = menu_argument(call, key);
  // A failed lookup skips this test and is returned with its own error.
  if (node && !(*node)->is_container()) {
    return std::unexpected(invalid_argument(call, key, "the item is not a menu or submenu"));
  }
  return node;
}

std::expected<MenuBackend*, std::string> menu_backend(const Invoke& call) {
  if (MenuBackend* menus = call.app.core()->backend().menus()) {
    return menus;
  }
  return std::unexpected("this application shows no menus or tray icons");
}

std::expected<std::optional<bool>, std::string> optional_flag(const Invoke& call,
                                                              std::string_view key) {
  auto value = raw(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // Here the read succeeded and the pointer inside it is null: the key is missing or holds null.
  if (*value == nullptr) {
    return std::nullopt;
  }
  if (!(*value)->is_boolean()) {
    return std::unexpected(invalid_argument(call, key, "expected a boolean"));
  }
  return (*value)->get<bool>();
}

std::expected<bool, std::string> flag(const Invoke& call, std::string_view key) {
  auto value = optional_flag(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // Missing and null were a success in optional_flag; a required flag turns both into an error.
  if (!*value) {
    return std::unexpected(invalid_argument(
        call, key, "command " + call.command + " missing required key " + std::string(key)));
  }
  return **value;
}

std::expected<std::optional<std::string>, std::string> optional_short_text(const Invoke& call,
                                                                           std::string_view key) {
  auto text = args::optional_text(call, key);
  // The limit counts bytes, not characters: a letter such as é takes two in UTF-8. A read error
  // and an absent text both pass through unchanged.
  if (text && *text && (*text)->size() > kMaxMenuTextBytes) {
    return std::unexpected(
        invalid_argument(call, key, "longer than " + std::to_string(kMaxMenuTextBytes) + " bytes"));
  }
  return text;
}

std::expected<std::shared_ptr<const IconPixels>, std::string> optional_icon(const Invoke& call,
                                                                            std::string_view key) {
  auto id = args::optional_u64(call, key);
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  // No argument is a success with a null icon, which callers must tell apart from an error.
  if (!*id) {
    return nullptr;
  }
  return icon_of_image(call, **id);
}

std::expected<std::shared_ptr<const IconPixels>, std::string> icon_of_image(const Invoke& call,
                                                                            ResourceId id) {
  auto image = call.app.resources().get<ImageResource>(call.window.label(), id);
  if (!image) {
    return std::unexpected(std::move(image.error()));
  }
  // The copy counts against the page's budget for as long as it lives.
  auto pixels = (*image)->rgba();
  // The charge comes before the copy, so a page over its budget is refused before the pixels are
  // duplicated. A 32 by 32 image is charged 32 * 32 * 4 = 4096 bytes.
  auto charge = call.app.resources().charge(call.window.label(), pixels.size());
  if (!charge) {
    return std::unexpected(std::move(charge.error()));
  }
  auto icon = make_icon((*image)->width(), (*image)->height(), Bytes(pixels.begin(), pixels.end()));
  if (!icon) {
    return icon;
  }
  // Ties the icon and its charge to one reference count, so that neither can outlive the other.
  struct Charged {
    std::shared_ptr<const IconPixels> icon;
    std::shared_ptr<const void> charge;
  };
  auto held = std::make_shared<const Charged>(Charged{std::move(*icon), std::move(*charge)});
  // The aliasing constructor gives a pointer to the icon that owns the whole Charged object. The
  // charge is let go with the last copy of this pointer, wherever a menu or tray icon keeps it.
  return std::shared_ptr<const IconPixels>(held, held->icon.get());
}

}  // namespace framework::commands
