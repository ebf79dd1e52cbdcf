// The engine settings every webview starts with.
#include <cstdlib>
#include <cstring>

#include "framework/gtk/gtk_backend.h"

namespace framework::gtk {
namespace {

// The engine reads these as in force when set to anything but "0".
bool in_force(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "0") != 0;
}

// Without the DMA-BUF renderer or without compositing, a view transition crashes the engine.
bool view_transitions_unsafe() {
  return in_force("WEBKIT_DISABLE_DMABUF_RENDERER") || in_force("WEBKIT_DISABLE_COMPOSITING_MODE");
}

constexpr const char* kViewTransitionFeatures[] = {
    "ViewTransitions",
    "CrossDocumentViewTransitions",
    "ViewTransitionClasses",
    "ViewTransitionTypes",
};

}  // namespace

WebKitSettings* new_webview_settings() {
  WebKitSettings* settings = webkit_settings_new();
  if (!view_transitions_unsafe()) {
    return settings;
  }
  WebKitFeatureList* features = webkit_settings_get_all_features();
  const gsize count = webkit_feature_list_get_length(features);
  for (gsize i = 0; i < count; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* identifier = webkit_feature_get_identifier(feature);
    for (const char* name : kViewTransitionFeatures) {
      if (std::strcmp(identifier, name) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
  }
  webkit_feature_list_unref(features);
  return settings;
}

}  // namespace framework::gtk
