// Tray icons: creating one with an icon, tooltip, title and menu, finding, changing and removing
// it, its visibility. A user's click reaches the page that made it as the event "tray-icon-event".
#include <array>

#include "framework/app_core.h"
#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/commands/menu_resources.h"

namespace framework::commands {
namespace {

using Result = std::expected<Json, std::string>;

// The event goes only to the window that made the icon, through emit_to() in tray_new().
constexpr std::string_view kTrayEvent = "tray-icon-event";

class TrayResource;

// The tray icons of the app, by window, for lookups by the page's own ids.
struct TrayIcons {
  // Kept behind a shared_ptr so that each TrayResource can hold a weak one and take itself out of
  // the map when it dies, whether or not the app's state still exists. `mutex` guards `by_window`.
  // The raw pointers own nothing and are not followed here: lookups use just the ids and fetch a
  // counted reference from the app's resources.
  struct Shared {
    std::mutex mutex;
    std::map<std::string, std::map<ResourceId, TrayResource*>, std::less<>> by_window;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

// One tray icon as a resource of its window. It is built empty, because its id is known only after
// it has been added to the app's resources, and start() then supplies id, state and the platform's
// icon. Destroying it takes it out of the shared map and out of the tray, so whoever holds the
// last reference decides when the icon disappears.
class TrayResource final : public Resource {
 public:
  static constexpr std::string_view kDescription = "a tray icon";

  TrayResource(std::weak_ptr<TrayIcons::Shared> icons, std::string owner)
      : icons_(std::move(icons)), owner_(std::move(owner)) {}
  // The map entry goes first, so tray_list() stops naming the icon before it leaves the tray. This
  // takes the map's mutex, so the last reference must not be dropped by code that already holds
  // it. If start() never ran, the id is still 0 and `shown_` is empty.
  ~TrayResource() override {
    if (auto icons = icons_.lock()) {
      std::lock_guard lock(icons->mutex);
      if (auto window = icons->by_window.find(owner_); window != icons->by_window.end()) {
        window->second.erase(rid_);
      }
    }
    std::lock_guard lock(mutex_);
    shown_.reset();  // leaves the tray
  }

  std::string_view description() const override { return kDescription; }
  // Counts the texts and the icon's pixels, which can be large; the id text and the menu are left
  // out.
  std::size_t bytes() const override {
    std::lock_guard lock(mutex_);
    return sizeof(*this) + state_.tooltip.size() + state_.title.size() +
           (state_.icon ? state_.icon->rgba.size() : 0);
  }

  void start(ResourceId rid, TrayIconState state, std::unique_ptr<TrayIconBackend> shown) {
    std::lock_guard lock(mutex_);
    rid_ = rid;
    state_ = std::move(state);
    shown_ = std::move(shown);
  }

  // Returns a copy, so a caller can read several fields of one moment without holding the lock.
  TrayIconState state() const {
    std::lock_guard lock(mutex_);
    return state_;
  }

  template <class F>
  void change(F apply) {
    std::lock_guard lock(mutex_);
    apply(state_);
    if (shown_) {
      shown_->update(state_);
    }
  }

  ResourceId rid() const { return rid_; }

 private:
  std::weak_ptr<TrayIcons::Shared> icons_;
  // The window's label, which is the key into `by_window`; it never changes, so it is read without
  // the lock.
  const std::string owner_;
  mutable std::mutex mutex_;
  ResourceId rid_ = 0;
  TrayIconState state_;
  std::unique_ptr<TrayIconBackend> shown_;
};

std::shared_ptr<TrayIcons::Shared> tray_icons(const Invoke& call) {
  // Runs on each lookup, so the first tray command sets the map up. Lookups find earlier icons
  // only as long as manage() keeps a TrayIcons that is already there.
  call.app.manage(TrayIcons{});
  return call.app.state<TrayIcons>()->shared;
}

// The calling page's tray icon with this id (the page's own text).
std::shared_ptr<TrayResource> find_by_id(const Invoke& call, std::string_view id) {
  auto icons = tray_icons(call);
  // The ids are copied and the lock released before any icon is fetched. A fetched reference may
  // turn out to be the last one, and its destructor takes the same mutex, which would deadlock
  // here.
  std::vector<ResourceId> rids;
  {
    std::lock_guard lock(icons->mutex);
    auto window = icons->by_window.find(call.window.label());
    if (window == icons->by_window.end()) {
      return nullptr;
    }
    for (auto& [rid, icon] : window->second) {
      rids.push_back(rid);
    }
  }
  for (ResourceId rid : rids) {
    auto icon = call.app.resources().get<TrayResource>(call.window.label(), rid);
    // An icon closed since the ids were copied is no longer found and is skipped.
    if (icon && (*icon)->state().id == id) {
      return *icon;
    }
  }
  return nullptr;
}

// The lookup goes by the calling window's label as well as the id.
std::expected<std::shared_ptr<TrayResource>, std::string> tray_argument(const Invoke& call) {
  auto rid = args::u64(call, "rid");
  if (!rid) {
    return std::unexpected(std::move(rid.error()));
  }
  return call.app.resources().get<TrayResource>(call.window.label(), *rid);
}

// The menu under `menu` (a menu or submenu id), nullptr when missing or null.
std::expected<std::shared_ptr<MenuNode>, std::string> optional_menu(const Invoke& call) {
  auto given = args::optional_u64(call, "menu");
  if (!given) {
    return std::unexpected(std::move(given.error()));
  }
  if (!*given) {
    return nullptr;
  }
  // The first read only tells whether a menu was given; this one turns the id into its node or an
  // error.
  return container_argument(call, "menu");
}

std::string_view event_type(TrayEvent::Kind kind) {
  switch (kind) {
    case TrayEvent::Kind::click:
      return "click";
    case TrayEvent::Kind::middle_click:
      return "middle-click";
    case TrayEvent::Kind::context_menu:
      return "context-menu";
    case TrayEvent::Kind::scroll:
      return "scroll";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "click";
}

// Reads and checks all arguments before anything is created, so a bad one leaves nothing behind.
// Then the order matters: adding the resource yields the id, the platform's icon is made with it,
// start() joins the two, and only then does the map list the icon.
Result tray_new(const Invoke& call) {
  TrayIconState state;
  auto id = optional_short_text(call, "id");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto tooltip = optional_short_text(call, "tooltip");
  if (!tooltip) {
    return std::unexpected(std::move(tooltip.error()));
  }
  auto title = optional_short_text(call, "title");
  if (!title) {
    return std::unexpected(std::move(title.error()));
  }
  auto icon = optional_icon(call, "icon");
  if (!icon) {
    return std::unexpected(std::move(icon.error()));
  }
  auto menu = optional_menu(call);
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto menu_on_left_click = optional_flag(call, "menuOnLeftClick");
  if (!menu_on_left_click) {
    return std::unexpected(std::move(menu_on_left_click.error()));
  }
  // Ids need to be unique only among the icons of the calling window, since find_by_id() searches
  // no others.
  if (*id && find_by_id(call, **id)) {
    return std::unexpected(
        invalid_argument(call, "id", "a tray icon `" + **id + "` exists already"));
  }
  auto backend = menu_backend(call);
  if (!backend) {
    return std::unexpected(std::move(backend.error()));
  }
  state.tooltip = tooltip->value_or("");
  state.title = title->value_or("");
  state.icon = std::move(*icon);
  state.menu = std::move(*menu);
  state.menu_on_left_click = menu_on_left_click->value_or(true);

  auto icons = tray_icons(call);
  const std::string owner = call.window.label();
  auto resource = std::make_shared<TrayResource>(icons, owner);
  auto rid = call.app.resources().add(owner, resource);
  if (!rid) {
    return std::unexpected(std::move(rid.error()));
  }
  // Without an id from the page, the resource id serves as text: resource 7 gets the id "7". This
  // is why the resource is added before the state is complete.
  state.id = id->value_or(std::to_string(*rid));
  std::weak_ptr<detail::AppCore> core = call.app.core();
  // The callback holds weak references. A strong one to the resource would keep alive the very
  // object whose destructor removes the icon from the tray.
  std::weak_ptr<TrayResource> weak = resource;
  auto shown = (*backend)->create_tray_icon(state, [core, owner, weak](const TrayEvent& event) {
    // Both references are locked for the length of the event, so neither app nor icon can vanish
    // halfway. An event arriving after either is gone is dropped.
    auto live = core.lock();
    auto clicked = weak.lock();
    if (!live || !clicked) {
      return;
    }
    Json payload = {{"rid", clicked->rid()},
                    {"id", clicked->state().id},
                    {"type", event_type(event.kind)},
                    {"position", {{"x", event.x}, {"y", event.y}}}};
    // Only scroll events carry these two fields; other kinds come without them.
    if (event.kind == TrayEvent::Kind::scroll) {
      payload["delta"] = event.delta;
      payload["orientation"] = event.orientation;
    }
    App(live).emit_to(owner, kTrayEvent, payload);
  });
  // The resource was already added, so it is closed again; otherwise its id would stay in use with
  // no icon behind it.
  if (!shown) {
    (void)call.app.resources().close(owner, *rid);
    return std::unexpected(std::move(shown.error()));
  }
  resource->start(*rid, std::move(state), std::move(*shown));
  {
    std::lock_guard lock(icons->mutex);
    icons->by_window[owner][*rid] = resource.get();
  }
  return Json(*rid);
}

Result tray_get_by_id(const Invoke& call) {
  auto id = args::text(call, "id");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto icon = find_by_id(call, *id);
  return icon ? Json(icon->rid()) : Json(nullptr);
}

Result tray_remove_by_id(const Invoke& call) {
  auto id = args::text(call, "id");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto icon = find_by_id(call, *id);
  if (!icon) {
    return Json(false);
  }
  ResourceId rid = icon->rid();
  // Lets go of this function's own reference so that it does not keep the icon in the tray past
  // close(). The id is copied out first because close() still needs it.
  icon.reset();
  return Json(call.app.resources().close(call.window.label(), rid).has_value());
}

Result tray_list(const Invoke& call) {
  auto icons = tray_icons(call);
  Json list = Json::array();
  // Only the map's keys are read under the lock, in ascending order. A window whose icons are all
  // gone may still have an entry, and then the list is simply empty.
  std::lock_guard lock(icons->mutex);
  if (auto window = icons->by_window.find(call.window.label()); window != icons->by_window.end()) {
    for (auto& [rid, icon] : window->second) {
      list.push_back(rid);
    }
  }
  return list;
}

Result tray_get(const Invoke& call) {
  auto icon = tray_argument(call);
  if (!icon) {
    return std::unexpected(std::move(icon.error()));
  }
  // One copy for all fields, so the answer cannot mix values from before and after a change. A
  // menu that has been closed in the meantime is reported as null although the state still refers
  // to it.
  TrayIconState state = (*icon)->state();
  return Json{
      {"rid", (*icon)->rid()},
      {"id", state.id},
      {"tooltip", state.tooltip},
      {"title", state.title},
      {"icon", state.icon != nullptr},
      {"menu", state.menu && !state.menu->closed() ? Json(state.menu->tag()) : Json(nullptr)},
      {"visible", state.visible},
      {"menuOnLeftClick", state.menu_on_left_click}};
}

// Reads the argument, then changes the icon with it.
template <class Read, class Apply>
Result change_tray(const Invoke& call, Read read, Apply apply) {
  // Both the icon and the new value are settled before change() takes the lock, so an error in
  // either leaves the icon as it was.
  auto icon = tray_argument(call);
  if (!icon) {
    return std::unexpected(std::move(icon.error()));
  }
  auto value = read();
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  (*icon)->change([&](TrayIconState& state) { apply(state, std::move(*value)); });
  return Json(nullptr);
}

// Giving no icon is not an error: the empty pointer replaces the old pixels.
Result tray_set_icon(const Invoke& call) {
  return change_tray(
      call, [&] { return optional_icon(call, "icon"); },
      [](TrayIconState& state, std::shared_ptr<const IconPixels> icon) {
        state.icon = std::move(icon);
      });
}

Result tray_set_menu(const Invoke& call) {
  return change_tray(
      call, [&] { return optional_menu(call); },
      [](TrayIconState& state, std::shared_ptr<MenuNode> menu) { state.menu = std::move(menu); });
}

Result tray_set_tooltip(const Invoke& call) {
  return change_tray(
      call, [&] { return optional_short_text(call, "tooltip"); },
      [](TrayIconState& state, std::optional<std::string> tooltip) {
        // No value clears the tooltip, the same as an empty text.
        state.tooltip = tooltip.value_or("");
      });
}

Result tray_set_title(const Invoke& call) {
  return change_tray(
      call, [&] { return optional_short_text(call, "title"); },
      [](TrayIconState& state, std::optional<std::string> title) {
        state.title = title.value_or("");
      });
}

Result tray_set_visible(const Invoke& call) {
  return change_tray(
      call, [&] { return flag(call, "visible"); },
      [](TrayIconState& state, bool visible) { state.visible = visible; });
}

Result tray_is_visible(const Invoke& call) {
  auto icon = tray_argument(call);
  if (!icon) {
    return std::unexpected(std::move(icon.error()));
  }
  return Json((*icon)->state().visible);
}

Result tray_set_show_menu_on_left_click(const Invoke& call) {
  return change_tray(
      call, [&] { return flag(call, "show"); },
      [](TrayIconState& state, bool show) { state.menu_on_left_click = show; });
}

constexpr std::array kCommands = {
    BuiltinCommand{"tray_new", tray_new},
    BuiltinCommand{"tray_get_by_id", tray_get_by_id},
    BuiltinCommand{"tray_remove_by_id", tray_remove_by_id},
    BuiltinCommand{"tray_list", tray_list},
    BuiltinCommand{"tray_get", tray_get},
    BuiltinCommand{"tray_set_icon", tray_set_icon},
    BuiltinCommand{"tray_set_menu", tray_set_menu},
    BuiltinCommand{"tray_set_tooltip", tray_set_tooltip},
    BuiltinCommand{"tray_set_title", tray_set_title},
    BuiltinCommand{"tray_set_visible", tray_set_visible},
    BuiltinCommand{"tray_is_visible", tray_is_visible},
    BuiltinCommand{"tray_set_show_menu_on_left_click", tray_set_show_menu_on_left_click},
};
// Adding or removing a command has to change this number too, which catches an entry dropped by
// accident.
static_assert(kCommands.size() == 12);

}  // namespace

std::span<const BuiltinCommand> tray() {
  return kCommands;
}

}  // namespace framework::commands
