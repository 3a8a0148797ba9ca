// What the page's built-in commands do to the window and the process.
#include "host/gtk/host_state.hpp"

namespace zuvi::host {

void Host::minimize() {
  if (window_ != nullptr) gtk_window_iconify(window_);
}

void Host::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

bool Host::is_maximized() const { return window_ != nullptr && gtk_window_is_maximized(window_); }

void Host::close() {
  if (window_ != nullptr) gtk_window_close(window_);  // goes through the close request
}

void Host::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Host::start_dragging() {
  if (window_ != nullptr && last_press.button != 0) {
    gtk_window_begin_move_drag(window_, last_press.button, last_press.root_x, last_press.root_y, last_press.time);
  }
}

}  // namespace zuvi::host
