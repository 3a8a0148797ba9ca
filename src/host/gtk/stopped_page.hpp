#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace zuvi::host {

// Puts a plain message in the window in place of a page that kept stopping:
// what happened, that saved work is kept, and how to start again, with a
// button that ends the studio (the window has no title bar of its own to
// close it by). It is drawn by GTK alone, so it shows whatever broke the
// web engine.
void show_stopped_page(GtkOverlay* overlay, WebKitWebView* view, std::function<void()> quit);

}  // namespace zuvi::host
