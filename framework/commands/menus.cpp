// Menus: building menus, submenus and items, reading and changing them, a window's menu bar,
// context menus and the default menu. A user's choice of an item reaches the page that made it as
// the event "menu-item-activated".
#include <array>

#include "framework/app_core.h"
#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/commands/menu_resources.h"

namespace framework::commands {
namespace {

using Result = std::expected<Json, std::string>;

// Pages listen for this exact name; the handler set in register_nodes sends it.
constexpr std::string_view kActivatedEvent = "menu-item-activated";
// Most menus and items one call may build.
constexpr std::size_t kMaxItemsPerCall = 1000;

std::string_view kind_name(MenuKind kind) {
  return menu_kind_name(kind);
}

// The page's view of one node. The rid is the node's tag, so it means something only after
// register_nodes has set it. The icon is told as present or not, without pixels, and a container
// gives the number of its items, not the items themselves.
Json describe(const MenuNode& node) {
  Json out = Json::object();
  out["rid"] = node.tag();
  out["kind"] = kind_name(node.kind());
  out["id"] = node.id();
  out["text"] = node.text();
  out["enabled"] = node.enabled();
  out["checked"] = node.checked();
  auto accelerator = node.accelerator();
  out["accelerator"] = accelerator ? Json(accelerator_text(*accelerator)) : Json(nullptr);
  out["icon"] = node.icon() != nullptr;
  if (node.is_container()) {
    out["items"] = node.items().size();
  }
  return out;
}

// Reads the page's item descriptions; the nodes it makes are not yet resources.
class ItemReader {
 public:
  // The reader keeps a reference to the call and a view of the key, so both must outlive it. The
  // callers here pass a literal as the key.
  ItemReader(const Invoke& call, std::string_view key) : call_(call), key_(key) {}
  // Unless the call went through, the new nodes let go of the items put into them, existing items
  // among them.
  ~ItemReader() {
    // Only nodes made by this reader are emptied; an existing submenu that was named by its id
    // keeps its own children. Taking position 0 again and again ends when remove_at has nothing
    // left to give.
    if (!kept_) {
      for (auto& node : made_nodes_) {
        while (node->remove_at(0)) {
        }
      }
    }
  }
  // A copy would share the made nodes, and its destructor could empty them after the first reader
  // was told to keep them.
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;
  // To be called last, once the nodes are in place and registered; each earlier return leaves the
  // cleaning up to the destructor.
  void keep() { kept_ = true; }

  // `items`: an array of item descriptions or ids of existing items.
  std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> items(const Json& items,
                                                                           std::size_t depth,
                                                                           const std::string& at) {
    // Calls item for each entry, and item calls back here for a submenu's children. The first
    // fault ends the whole reading, and the nodes made so far stay in made_nodes_ for the
    // destructor.
    if (!items.is_array()) {
      return fail(at, "expected an array of items");
    }
    // Tested before the loop, so a list that is too long builds no nodes at all.
    if (items.size() > kMaxMenuChildren) {
      return fail(at, "a menu holds at most " + std::to_string(kMaxMenuChildren) + " items");
    }
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Places count from 1 and grow with the nesting. The second entry of the outer list is "item
      // 2", and the first child of that entry is "item 2.1".
      std::string where =
          at.empty() ? "item " + std::to_string(i + 1) : at + "." + std::to_string(i + 1);
      auto node = item(items[i], depth, where);
      if (!node) {
        return std::unexpected(std::move(node.error()));
      }
      nodes.push_back(std::move(*node));
    }
    return nodes;
  }

  // A number names a node that already has a resource; it is returned as it is and does not enter
  // made_nodes_, so it is not registered a second time. An object makes a new node, together with
  // its children.
  std::expected<std::shared_ptr<MenuNode>, std::string> item(const Json& spec, std::size_t depth,
                                                             const std::string& at) {
    // The JSON library keeps signed and unsigned integers apart, so a value of 0 or more is taken
    // in either form. Numbers such as -1 or 1.5 fall through to the object test and are refused
    // there.
    if (spec.is_number_unsigned() || (spec.is_number_integer() && spec.get<std::int64_t>() >= 0)) {
      auto existing =
          call_.app.resources().get<MenuResource>(call_.window.label(), spec.get<std::uint64_t>());
      if (!existing) {
        return fail(at, existing.error());
      }
      return (*existing)->node();
    }
    if (!spec.is_object()) {
      return fail(at, "expected an item description or the id of an item");
    }
    // The count runs over the whole nested tree of the call, not over one list: the 1001st
    // description is refused however deep it stands. Ids of existing items returned above and are
    // not counted.
    if (++made_ > kMaxItemsPerCall) {
      return fail(at, "one call builds at most " + std::to_string(kMaxItemsPerCall) + " items");
    }
    MenuFields fields;
    auto kind = text_member(spec, "kind", at);
    if (!kind) {
      return std::unexpected(std::move(kind.error()));
    }
    // A description without a kind is a text item. menu_new_item depends on this default, since
    // build adds a kind only for a submenu.
    std::string kind_text = kind->value_or("text");
    if (kind_text == "text") {
      fields.kind = MenuKind::text;
    } else if (kind_text == "check") {
      fields.kind = MenuKind::check;
    } else if (kind_text == "icon") {
      fields.kind = MenuKind::icon;
    } else if (kind_text == "separator") {
      fields.kind = MenuKind::separator;
    } else if (kind_text == "submenu") {
      fields.kind = MenuKind::submenu;
    } else {
      std::string reason =
          "unknown kind `" + kind_text + "`, expected text, check, icon, separator or submenu";
      return fail_member(at, "kind", reason, reason);
    }
    // A separator needs no text, and one that is given is not even read. For the other kinds the
    // member must be there, though an empty string gets past this test.
    if (fields.kind != MenuKind::separator) {
      auto text = text_member(spec, "text", at);
      if (!text) {
        return std::unexpected(std::move(text.error()));
      }
      if (!*text) {
        return fail_member(at, "text", "missing `text`",
                           "command " + call_.command + " missing required key text");
      }
      fields.text = std::move(**text);
    }
    auto id = text_member(spec, "id", at);
    if (!id) {
      return std::unexpected(std::move(id.error()));
    }
    fields.id = id->value_or("");
    // Both flags are read the same way, each into its own field. Missing or null leaves the
    // default of MenuFields in place.
    for (auto [name, target] :
         {std::pair{"enabled", &fields.enabled}, std::pair{"checked", &fields.checked}}) {
      if (auto found = spec.find(name); found != spec.end() && !found->is_null()) {
        if (!found->is_boolean()) {
          return fail_member(at, name, "`" + std::string(name) + "` must be a boolean",
                             "expected a boolean");
        }
        *target = found->get<bool>();
      }
    }
    auto accelerator = text_member(spec, "accelerator", at);
    if (!accelerator) {
      return std::unexpected(std::move(accelerator.error()));
    }
    if (*accelerator) {
      // Parsed while reading, so a bad accelerator is told with the item's place before the node
      // is made.
      auto parsed = parse_accelerator(**accelerator);
      if (!parsed) {
        return fail_member(at, "accelerator", parsed.error(), parsed.error());
      }
      fields.accelerator = std::move(*parsed);
    }
    if (auto icon = spec.find("icon"); icon != spec.end() && !icon->is_null()) {
      if (!icon->is_number_unsigned() && !(icon->is_number_integer() && *icon >= 0)) {
        return fail_member(at, "icon", "`icon` must be the id of an image",
                           "expected the id of an image");
      }
      // The node gets its own charged copy of the pixels, so it does not depend on the image
      // resource staying open.
      auto pixels = icon_of_image(call_, icon->get<ResourceId>());
      if (!pixels) {
        return fail_member(at, "icon", pixels.error(), pixels.error());
      }
      fields.icon = std::move(*pixels);
    }
    auto node = MenuNode::make(std::move(fields));
    if (!node) {
      return fail(at, node.error());
    }
    // Recorded before its children are read, for two reasons: a fault in a child still lets the
    // destructor empty this node, and a parent comes before its children in the list that
    // register_nodes walks.
    made_nodes_.push_back(*node);
    if (auto children = spec.find("items"); children != spec.end() && !children->is_null()) {
      // Even an empty array is refused for a kind other than submenu; only a missing or null
      // member passes.
      if ((*node)->kind() != MenuKind::submenu) {
        return fail_member(at, "items", "only a submenu has items", "only a submenu has items");
      }
      // The call's top items have depth 0 and each submenu adds one, so an item at depth
      // kMaxMenuDepth - 1 may still have children, but those children may not. This also bounds
      // the recursion between item and items.
      if (depth >= kMaxMenuDepth) {
        return fail(at, "submenus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
      }
      // The place is handed on as it is. For a submenu built from the call's own arguments it is
      // empty, so its children are named "item 1", "item 2" and so on.
      auto inner = items(*children, depth + 1, at);
      if (!inner) {
        return std::unexpected(std::move(inner.error()));
      }
      for (auto& child : *inner) {
        if (auto put = (*node)->append(child); !put) {
          return fail(at, put.error());
        }
      }
    }
    return *node;
  }

  // A fault of one member: told against the member itself for the call's own arguments, against
  // the list and the item's place in it for an item of a list.
  std::unexpected<std::string> fail_member(const std::string& at, std::string_view member,
                                           std::string_view nested, std::string_view top) const {
    // With an empty place, a bad flag reads "invalid args `enabled` ...: expected a boolean". For
    // the second entry of a list it reads "invalid args `items` ...: item 2: `enabled` must be a
    // boolean", as the member name alone would not say which item is meant.
    if (at.empty()) {
      return std::unexpected(invalid_argument(call_, member, top));
    }
    return fail(at, nested);
  }

  // The nodes this reader made, in the order it made them.
  std::vector<std::shared_ptr<MenuNode>>& made() { return made_nodes_; }

  // Tells a fault against the list's key, with the item's place in front when there is one.
  std::unexpected<std::string> fail(const std::string& at, std::string_view reason) const {
    return std::unexpected(
        invalid_argument(call_, key_, at.empty() ? reason : at + ": " + std::string(reason)));
  }

 private:
  // Three outcomes: an error for a value that is no string, nullopt for missing or null, and
  // otherwise the text, which may be empty.
  std::expected<std::optional<std::string>, std::string> text_member(const Json& spec,
                                                                     const char* name,
                                                                     const std::string& at) const {
    auto found = spec.find(name);
    if (found == spec.end() || found->is_null()) {
      return std::nullopt;
    }
    if (!found->is_string()) {
      return fail_member(at, name, "`" + std::string(name) + "` must be a string",
                         "expected a string");
    }
    return found->get<std::string>();
  }

  const Invoke& call_;
  std::string_view key_;
  std::size_t made_ = 0;
  std::vector<std::shared_ptr<MenuNode>> made_nodes_;
  bool kept_ = false;
};

// Makes each new node a resource of the calling page, whose activations reach that page. All or
// nothing: when the page's table is full, the ones added here are closed again.
std::expected<void, std::string> register_nodes(
    const Invoke& call, const std::vector<std::shared_ptr<MenuNode>>& nodes) {
  ResourceTable& table = call.app.resources();
  const std::string& owner = call.window.label();
  // The ids given out so far, needed to take them back when a later node finds no room.
  std::vector<ResourceId> added;
  for (auto& node : nodes) {
    auto id = table.add(owner, std::make_shared<MenuResource>(node));
    if (!id) {
      // Closing lets go of the table's hold on each MenuResource, whose destructor closes its
      // node. Nodes after the failing one were never added and need no undoing.
      for (ResourceId undo : added) {
        (void)table.close(owner, undo);
      }
      return std::unexpected(std::move(id.error()));
    }
    added.push_back(*id);
    // The tag is the node's way back to its id: describe, answer_rid and menu_remove_at all answer
    // with it.
    node->set_tag(*id);
    // Menus, submenus and separators get no handler, so they send no event of their own.
    if (node->kind() == MenuKind::text || node->kind() == MenuKind::check ||
        node->kind() == MenuKind::icon) {
      // The node stores the handler, so a strong pointer in it would keep the application's core
      // alive as long as the node. The weak one lets the core go, and a choice made after that
      // sends nothing.
      std::weak_ptr<detail::AppCore> core = call.app.core();
      // The label and id are captured by value, since the handler runs long after this call and
      // its references have ended.
      node->set_on_activated([core, owner, rid = *id](MenuNode& item) {
        if (auto live = core.lock()) {
          Json payload = {{"rid", rid}, {"id", item.id()}};
          // Only a check item tells its state. Such a payload looks like {"rid": 7, "id": "wrap",
          // "checked": true}.
          if (item.kind() == MenuKind::check) {
            payload["checked"] = item.checked();
          }
          App(live).emit_to(owner, kActivatedEvent, payload);
        }
      });
    }
  }
  return {};
}

// Every node of a tree, the top first.
std::vector<std::shared_ptr<MenuNode>> tree_of(const std::shared_ptr<MenuNode>& top) {
  // The list is its own work queue: each node's items go to the end and are visited later. A menu
  // of File (holding Open) and Edit gives menu, File, Edit, Open. The outer loop uses an index
  // because push_back may move the vector's storage and break an iterator.
  std::vector<std::shared_ptr<MenuNode>> all{top};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (auto& item : all[i]->items()) {
      all.push_back(item);
    }
  }
  return all;
}

// Good only after register_nodes, which sets the tag.
Result answer_rid(const std::shared_ptr<MenuNode>& node) {
  return Json(node->tag());
}

// Builds a node of the kind from the call's own arguments (and its `items`, if any).
Result build(const Invoke& call, MenuKind kind) {
  ItemReader reader(call, "items");
  // A copy, because the members are changed below while the call's payload is const. A payload
  // that is no JSON object becomes an empty one: menu_new then makes an empty menu, while an item
  // fails for its missing text.
  Json spec = std::holds_alternative<Json>(call.payload) && std::get<Json>(call.payload).is_object()
                  ? std::get<Json>(call.payload)
                  : Json::object();
  spec.erase("rid");
  if (kind == MenuKind::menu) {
    auto top = MenuNode::make({.kind = MenuKind::menu});
    // The menu does not come from item(), so it is added by hand. Without this it would get no
    // resource, and a failure would not empty it.
    reader.made().push_back(*top);
    if (auto items = spec.find("items"); items != spec.end() && !items->is_null()) {
      auto nodes = reader.items(*items, 0, "");
      if (!nodes) {
        return std::unexpected(std::move(nodes.error()));
      }
      for (auto& node : *nodes) {
        if (auto put = (*top)->append(node); !put) {
          return reader.fail("", put.error());
        }
      }
    }
    // Registration comes after the tree is whole and before keep(). If the table is full, the
    // early return leaves the reader to take the tree apart again.
    if (auto registered = register_nodes(call, reader.made()); !registered) {
      return std::unexpected(std::move(registered.error()));
    }
    reader.keep();
    return answer_rid(*top);
  }
  if (kind == MenuKind::submenu) {
    // Overrides whatever kind the page sent. For MenuKind::text nothing is set, so the page's own
    // kind decides between text, check, icon and separator.
    spec["kind"] = "submenu";
  }
  auto node = reader.item(spec, 0, "");
  if (!node) {
    return std::unexpected(std::move(node.error()));
  }
  if (auto registered = register_nodes(call, reader.made()); !registered) {
    return std::unexpected(std::move(registered.error()));
  }
  reader.keep();
  return answer_rid(*node);
}

Result menu_new(const Invoke& call) {
  return build(call, MenuKind::menu);
}

Result menu_new_submenu(const Invoke& call) {
  return build(call, MenuKind::submenu);
}

// Turns away submenus and the `items` member before build, which would accept a submenu here.
Result menu_new_item(const Invoke& call) {
  if (std::holds_alternative<Json>(call.payload)) {
    const Json& payload = std::get<Json>(call.payload);
    if (payload.is_object() && payload.value("kind", Json()) == "submenu") {
      return std::unexpected(
          invalid_argument(call, "kind", "make a submenu with menu_new_submenu"));
    }
    // Stricter than the reader: the mere presence of the key is refused, even with null as its
    // value.
    if (payload.is_object() && payload.contains("items")) {
      return std::unexpected(invalid_argument(call, "items", "only a submenu has items"));
    }
  }
  return build(call, MenuKind::text);
}

Result menu_default(const Invoke& call) {
  auto menu = make_default_menu();
  // No ItemReader made these nodes, so tree_of collects them. Each one needs its own resource for
  // the page to reach it and to hear of its activation.
  if (auto registered = register_nodes(call, tree_of(menu)); !registered) {
    return std::unexpected(std::move(registered.error()));
  }
  return answer_rid(menu);
}

// Puts the call's `items` into the menu at `position`, all or none.
Result put_items(const Invoke& call, const std::shared_ptr<MenuNode>& menu,
                 std::optional<std::size_t> position) {
  auto raw = std::get_if<Json>(&call.payload);
  const Json* items = nullptr;
  if (raw != nullptr && raw->is_object()) {
    // A null value counts as present here. It is then read as a single item and refused as neither
    // a description nor an id.
    if (auto found = raw->find("items"); found != raw->end()) {
      items = &*found;
    }
  }
  if (items == nullptr) {
    return std::unexpected(
        invalid_argument(call, "items", "command " + call.command + " missing required key items"));
  }
  ItemReader reader(call, "items");
  std::vector<std::shared_ptr<MenuNode>> nodes;
  // The page may send a list or one bare item. A bare item has an empty place, so faults in its
  // members are told against those members.
  if (items->is_array()) {
    auto read = reader.items(*items, 0, "");
    if (!read) {
      return std::unexpected(std::move(read.error()));
    }
    nodes = std::move(*read);
  } else {
    auto one = reader.item(*items, 0, "");
    if (!one) {
      return std::unexpected(std::move(one.error()));
    }
    nodes.push_back(std::move(*one));
  }
  // Without a position the items go behind the last one; menu_append relies on this.
  std::size_t at = position.value_or(menu->items().size());
  std::vector<std::shared_ptr<MenuNode>> inserted;
  for (auto& node : nodes) {
    // Moving the position on after each insertion keeps the page's order. X and Y put at 1 into A,
    // B land at 1 and 2, which gives A, X, Y, B.
    if (auto put = menu->insert(at, node); !put) {
      // Undone by node and not by position, so the menu's older items are not touched whatever
      // order the removals take.
      for (auto& undo : inserted) {
        (void)menu->remove(undo);
      }
      return reader.fail("", put.error());
    }
    inserted.push_back(node);
    ++at;
  }
  // Only new nodes are registered; existing items already have an id. This comes after the
  // insertion, so a refused insertion leaves no resources to take back.
  if (auto registered = register_nodes(call, reader.made()); !registered) {
    // register_nodes may already have closed some of these nodes, which takes them out of the
    // menu, so the result of each removal is ignored.
    for (auto& undo : inserted) {
      (void)menu->remove(undo);
    }
    return std::unexpected(std::move(registered.error()));
  }
  reader.keep();
  return Json(nullptr);
}

Result menu_append(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  return put_items(call, *menu, std::nullopt);
}

Result menu_prepend(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  // Position 0 puts the whole list in front, in the order given.
  return put_items(call, *menu, 0);
}

Result menu_insert(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto position = args::u64(call, "position");
  if (!position) {
    return std::unexpected(std::move(position.error()));
  }
  // A position equal to the size is allowed and means the end: a menu of 3 items takes 0 to 3 and
  // refuses 4. The test also makes the narrowing cast below lossless.
  if (*position > (*menu)->items().size()) {
    return std::unexpected(invalid_argument(
        call, "position",
        "past the " + std::to_string((*menu)->items().size()) + " items of the menu"));
  }
  return put_items(call, *menu, static_cast<std::size_t>(*position));
}

Result menu_remove(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto item = menu_argument(call, "item");
  if (!item) {
    return std::unexpected(std::move(item.error()));
  }
  // Takes the item out of this menu only. Its resource stays in the page's table, so its id can
  // still be used, for instance to put it into another menu.
  if (auto removed = (*menu)->remove(*item); !removed) {
    return std::unexpected(invalid_argument(call, "item", removed.error()));
  }
  return Json(nullptr);
}

Result menu_remove_at(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto position = args::u64(call, "position");
  if (!position) {
    return std::unexpected(std::move(position.error()));
  }
  // Clamped before the cast: where size_t has 32 bits, a position of 4294967296 would otherwise
  // wrap to 0 and remove the first item.
  auto removed = (*menu)->remove_at(static_cast<std::size_t>(
      std::min<std::uint64_t>(*position, std::numeric_limits<std::size_t>::max())));
  // Answers the id of the removed item, or null when there was none at that position; unlike
  // menu_insert, a position past the end is no error.
  return removed ? Json(removed->tag()) : Json(nullptr);
}

Result menu_items(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  // Lists direct items only. A submenu shows how many items it holds, and the page asks again with
  // that submenu's rid to see them.
  Json list = Json::array();
  for (auto& item : (*menu)->items()) {
    list.push_back(describe(*item));
  }
  return list;
}

Result menu_get(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto id = args::text(call, "id");
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  auto found = (*menu)->find(*id);
  // An id that is not found is answered with null, not with an error.
  return found ? describe(*found) : Json(nullptr);
}

Result menu_popup(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  auto x = args::optional_f64(call, "x");
  if (!x) {
    return std::unexpected(std::move(x.error()));
  }
  auto y = args::optional_f64(call, "y");
  if (!y) {
    return std::unexpected(std::move(y.error()));
  }
  // The fault is told against the coordinate that is missing: x without y names `y`.
  if (x->has_value() != y->has_value()) {
    return std::unexpected(
        invalid_argument(call, x->has_value() ? "y" : "x", "give both x and y, or neither"));
  }
  auto backend = menu_backend(call);
  if (!backend) {
    return std::unexpected(std::move(backend.error()));
  }
  // Stays empty when the page gave no coordinates, which leaves the place to the backend. Testing
  // x alone is enough below, as both are known to be given or both absent.
  std::optional<MenuPoint> at;
  if (*x) {
    at = MenuPoint{**x, **y};
  }
  if (auto shown = (*backend)->popup(call.window, *menu, at); !shown) {
    return std::unexpected(std::move(shown.error()));
  }
  return Json(nullptr);
}

Result menu_set_as_window_menu(const Invoke& call) {
  auto menu = container_argument(call, "rid");
  if (!menu) {
    return std::unexpected(std::move(menu.error()));
  }
  // Asked for on each call, since a backend may have no menus; the page then gets an error text.
  auto backend = menu_backend(call);
  if (!backend) {
    return std::unexpected(std::move(backend.error()));
  }
  if (auto set = (*backend)->set_window_menu(call.window, *menu); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return Json(nullptr);
}

Result menu_remove_window_menu(const Invoke& call) {
  auto backend = menu_backend(call);
  if (!backend) {
    return std::unexpected(std::move(backend.error()));
  }
  // A null menu stands for no menu bar, so the same backend call both sets and removes it.
  if (auto set = (*backend)->set_window_menu(call.window, nullptr); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return Json(nullptr);
}

// A change of one item: reads it, then applies `change`, whose failure is told against `key`.
template <class F>
Result change_item(const Invoke& call, std::string_view key, F change) {
  // The item is looked up before `change` reads its own argument, so a bad rid is told first. The
  // callbacks run inside this call, which is why they may capture the call by reference.
  auto item = menu_argument(call, "rid");
  if (!item) {
    return std::unexpected(std::move(item.error()));
  }
  auto changed = change(**item);
  if (!changed) {
    // Argument readers give errors that already name the key and command, and these pass
    // unchanged. Others, such as a parse error of an accelerator, get the prefix here; without
    // this test some messages would carry it twice.
    return std::unexpected(changed.error().starts_with("invalid args")
                               ? changed.error()
                               : invalid_argument(call, key, changed.error()));
  }
  return Json(nullptr);
}

Result menu_item_text(const Invoke& call) {
  auto item = menu_argument(call, "rid");
  if (!item) {
    return std::unexpected(std::move(item.error()));
  }
  return Json((*item)->text());
}

Result menu_item_set_text(const Invoke& call) {
  return change_item(call, "text", [&](MenuNode& item) -> Status {
    auto text = args::text(call, "text");
    if (!text) {
      return std::unexpected(std::move(text.error()));
    }
    return item.set_text(std::move(*text));
  });
}

Result menu_item_is_enabled(const Invoke& call) {
  auto item = menu_argument(call, "rid");
  if (!item) {
    return std::unexpected(std::move(item.error()));
  }
  return Json((*item)->enabled());
}

Result menu_item_set_enabled(const Invoke& call) {
  return change_item(call, "enabled", [&](MenuNode& item) -> Status {
    // A required flag: missing or null is an error, since there is no default state to fall back
    // on.
    auto enabled = flag(call, "enabled");
    if (!enabled) {
      return std::unexpected(std::move(enabled.error()));
    }
    return item.set_enabled(*enabled);
  });
}

Result menu_item_is_checked(const Invoke& call) {
  auto item = menu_argument(call, "rid");
  if (!item) {
    return std::unexpected(std::move(item.error()));
  }
  return Json((*item)->checked());
}

Result menu_item_set_checked(const Invoke& call) {
  return change_item(call, "checked", [&](MenuNode& item) -> Status {
    auto checked = flag(call, "checked");
    if (!checked) {
      return std::unexpected(std::move(checked.error()));
    }
    return item.set_checked(*checked);
  });
}

Result menu_item_set_accelerator(const Invoke& call) {
  return change_item(call, "accelerator", [&](MenuNode& item) -> Status {
    auto text = args::optional_text(call, "accelerator");
    if (!text) {
      return std::unexpected(std::move(text.error()));
    }
    // Missing or null leaves this empty, and the empty value is passed on as the item's new
    // accelerator. An empty string is not the same: it goes to the parser.
    std::optional<Accelerator> accelerator;
    if (*text) {
      auto parsed = parse_accelerator(**text);
      if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
      }
      accelerator = std::move(*parsed);
    }
    return item.set_accelerator(std::move(accelerator));
  });
}

Result menu_item_set_icon(const Invoke& call) {
  return change_item(call, "icon", [&](MenuNode& item) -> Status {
    // Missing or null gives a null icon, which is handed to the item in place of pixels.
    auto icon = optional_icon(call, "icon");
    if (!icon) {
      return std::unexpected(std::move(icon.error()));
    }
    return item.set_icon(std::move(*icon));
  });
}

// Connects the names that pages call to their handlers. A handler that is not listed here cannot
// be reached through menus().
constexpr std::array kCommands = {
    BuiltinCommand{"menu_new", menu_new},
    BuiltinCommand{"menu_new_submenu", menu_new_submenu},
    BuiltinCommand{"menu_new_item", menu_new_item},
    BuiltinCommand{"menu_default", menu_default},
    BuiltinCommand{"menu_append", menu_append},
    BuiltinCommand{"menu_prepend", menu_prepend},
    BuiltinCommand{"menu_insert", menu_insert},
    BuiltinCommand{"menu_remove", menu_remove},
    BuiltinCommand{"menu_remove_at", menu_remove_at},
    BuiltinCommand{"menu_items", menu_items},
    BuiltinCommand{"menu_get", menu_get},
    BuiltinCommand{"menu_popup", menu_popup},
    BuiltinCommand{"menu_set_as_window_menu", menu_set_as_window_menu},
    BuiltinCommand{"menu_remove_window_menu", menu_remove_window_menu},
    BuiltinCommand{"menu_item_text", menu_item_text},
    BuiltinCommand{"menu_item_set_text", menu_item_set_text},
    BuiltinCommand{"menu_item_is_enabled", menu_item_is_enabled},
    BuiltinCommand{"menu_item_set_enabled", menu_item_set_enabled},
    BuiltinCommand{"menu_item_is_checked", menu_item_is_checked},
    BuiltinCommand{"menu_item_set_checked", menu_item_set_checked},
    BuiltinCommand{"menu_item_set_accelerator", menu_item_set_accelerator},
    BuiltinCommand{"menu_item_set_icon", menu_item_set_icon},
};
// Adding or removing a command means changing this number too, or the build stops.
static_assert(kCommands.size() == 22);

}  // namespace

// The span points at a constant array with static storage, so it stays good for the whole run of
// the program.
std::span<const BuiltinCommand> menus() {
  return kCommands;
}

}  // namespace framework::commands
