#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zuvi::host {

// Gives the window and the web view the background of the page's first
// screen before the page loads, so that the window never shows a white frame
// while the web engine starts (which takes seconds on a busy machine).
void paint_window_background(GtkWindow* window, WebKitWebView* view);

}  // namespace zuvi::host
