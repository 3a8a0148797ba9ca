#include "host/gtk/page_drags.hpp"

#include <gtk/gtk.h>

namespace zuvi::host {

namespace {

gboolean send_release(gpointer data) {
  GtkWidget* view = GTK_WIDGET(data);
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
  if (window == nullptr || pointer == nullptr) return G_SOURCE_REMOVE;
  double x = 0;
  double y = 0;
  GdkModifierType state{};
  gdk_window_get_device_position_double(window, pointer, &x, &y, &state);
  // A drag cancelled with the button still held ends with a release of its own.
  if ((state & GDK_BUTTON1_MASK) != 0) return G_SOURCE_REMOVE;
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);

  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.x_root = origin_x + x;
  event->button.y_root = origin_y + y;
  // The state a release carries is the one before it: the button still down.
  event->button.state = static_cast<guint>(state | GDK_BUTTON1_MASK);
  event->button.button = GDK_BUTTON_PRIMARY;
  gdk_event_set_device(event, pointer);
  gtk_widget_event(view, event);
  gdk_event_free(event);
  return G_SOURCE_REMOVE;
}

void on_drag_end(GtkWidget* view, GdkDragContext*, gpointer) {
  // After the engine's own handling of the drag's end, which tells the page
  // with its dragend event.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, send_release, g_object_ref(view), g_object_unref);
}

}  // namespace

void release_button_after_page_drags(WebKitWebView* view) {
  g_signal_connect(view, "drag-end", G_CALLBACK(on_drag_end), nullptr);
}

}  // namespace zuvi::host
