/*
 * Builds a centred column of two labels and a button and lays it over the overlay in place of the
 * hidden web view. One CSS provider serves the column and both labels, and the quit callback moves
 * to the heap, where the button's signal connection owns it.
 */
#include "host/gtk/stopped_page.hpp"

#include <memory>
#include <utility>

namespace zuvi::host {

namespace {

constexpr const char* title_text = "The window stopped unexpectedly";
constexpr const char* body_text =
    "ZUVI Studio's window kept stopping within a short time, so it was not loaded again.\n"
    "Your saved workflows, outputs and the last autosaved workspace are kept on disk.\n"
    "Quit ZUVI Studio and start it again to go on.";
constexpr const char* quit_text = "Quit ZUVI Studio";
// Light text on the window's dark background, which the page's first screen shares.
constexpr const char* page_css =
    ".zuvi-stopped-page { color: #e6e6e6; }"
    ".zuvi-stopped-page .title { font-size: 150%; font-weight: bold; }";

// A provider added to a style context applies to that widget alone, not to its children, so each
// label has to be passed here as well as the column.
void style(GtkWidget* widget, GtkCssProvider* provider, const char* style_class) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(context, style_class);
}

}  // namespace

void show_stopped_page(GtkOverlay* overlay, WebKitWebView* view, std::function<void()> quit) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, page_css, -1, nullptr);

  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_halign(page, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(page, GTK_ALIGN_CENTER);
  style(page, provider, "zuvi-stopped-page");

  GtkWidget* title = gtk_label_new(title_text);
  style(title, provider, "zuvi-stopped-page");
  // The rule for the large bold text matches a "title" inside an element of the page's class; the
  // column supplies that outer element once the label is packed.
  style(title, provider, "title");
  GtkWidget* body = gtk_label_new(body_text);
  style(body, provider, "zuvi-stopped-page");
  gtk_label_set_justify(GTK_LABEL(body), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(body), TRUE);
  gtk_label_set_selectable(GTK_LABEL(body), TRUE);
  GtkWidget* button = gtk_button_new_with_label(quit_text);
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  // The connection deletes the heap copy of the callback when it is closed, at the latest when the
  // button is destroyed.
  g_signal_connect_data(
      button, "clicked",
      G_CALLBACK(+[](GtkButton*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      new std::function<void()>(std::move(quit)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, static_cast<GConnectFlags>(0));

  gtk_box_pack_start(GTK_BOX(page), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(page), body, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(page), button, FALSE, FALSE, 0);
  // The style contexts hold their own references to the provider, so the one from its creation can
  // go.
  g_object_unref(provider);

  // The view stays in the window, hidden, so that it goes with the window as
  // it always does; the message lies beneath the resize edges.
  gtk_widget_hide(GTK_WIDGET(view));
  gtk_overlay_add_overlay(overlay, page);
  gtk_overlay_reorder_overlay(overlay, page, 0);
  gtk_widget_show_all(page);
  // With the focus on the button, the keyboard alone is enough to quit.
  gtk_widget_grab_focus(button);
}

}  // namespace zuvi::host
