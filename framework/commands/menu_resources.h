// What the menu and tray commands share: menus and items as resources of the page, the arguments
// both read, and the icon an image resource gives.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/invoke.h"
#include "framework/menu_backend.h"
#include "framework/menu_model.h"
#include "framework/resources.h"

namespace framework::commands {

// A menu, submenu or item of a page. When the page lets it go (closed by id, or the page or its
// window gone) it leaves every menu, menu bar and tray icon that shows it.
class MenuResource final : public Resource {
 public:
  static constexpr std::string_view kDescription = "a menu or menu item";

  explicit MenuResource(std::shared_ptr<MenuNode> node) : node_(std::move(node)) {}
  ~MenuResource() override { node_->close(); }

  std::string_view description() const override { return kDescription; }
  std::size_t bytes() const override;
  const std::shared_ptr<MenuNode>& node() const { return node_; }

 private:
  std::shared_ptr<MenuNode> node_;
};

// The menu or item under the argument `key` (a resource id) of the calling page.
std::expected<std::shared_ptr<MenuNode>, std::string> menu_argument(const Invoke& call,
                                                                    std::string_view key);
// As menu_argument, for a menu or submenu only.
std::expected<std::shared_ptr<MenuNode>, std::string> container_argument(const Invoke& call,
                                                                         std::string_view key);

// The backend's menus; an error for a backend without them.
std::expected<MenuBackend*, std::string> menu_backend(const Invoke& call);

// Optional arguments the framework's reader has no form for. Missing or null is nullopt.
std::expected<std::optional<bool>, std::string> optional_flag(const Invoke& call,
                                                              std::string_view key);
std::expected<bool, std::string> flag(const Invoke& call, std::string_view key);
// An optional text of at most kMaxMenuTextBytes.
std::expected<std::optional<std::string>, std::string> optional_short_text(const Invoke& call,
                                                                           std::string_view key);

// The pixels of the calling page's image resource `id`, as an icon.
std::expected<std::shared_ptr<const IconPixels>, std::string> icon_of_image(const Invoke& call,
                                                                            ResourceId id);
// The pixels of the image resource under `key`; nullptr for a missing or null argument.
std::expected<std::shared_ptr<const IconPixels>, std::string> optional_icon(const Invoke& call,
                                                                            std::string_view key);

// "invalid args `key` for command `name`: reason"
std::string invalid_argument(const Invoke& call, std::string_view key, std::string_view reason);

}  // namespace framework::commands
