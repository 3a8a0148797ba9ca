#include "host/gtk/window_background.hpp"

namespace zuvi::host {

namespace {

// The boot screen's background in the default skin, as the page's own style
// (and its inline first frame) draws it: red, green and blue of #282828. A
// user's other skin is only known to the page, which paints it a moment later.
constexpr double boot_background_level = 0x28 / 255.0;
constexpr const char* window_css = "window { background-color: #282828; }";

}  // namespace

void paint_window_background(GtkWindow* window, WebKitWebView* view) {
  GtkCssProvider* provider = gtk_css_provider_new();
  if (gtk_css_provider_load_from_data(provider, window_css, -1, nullptr)) {
    // On this window alone: the file dialogs keep the desktop's own look.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(provider);

  const GdkRGBA background{boot_background_level, boot_background_level, boot_background_level, 1.0};
  webkit_web_view_set_background_color(view, &background);
}

}  // namespace zuvi::host
