/*
 * Carries a desktop file drag between GTK's drag signals on the web view and the page's script.
 * The first motion opens a record for the drag and requests its URI list; once the list is in,
 * motions, leaves and the drop are put to the page as script calls, whose later answers set the
 * drag's status or finish it. The handlers share the one current record, while each pending
 * question holds its own reference to the drag it is about. File sizes are read on a runtime task,
 * and the work then returns to the main loop.
 */
#include "host/gtk/desktop_drops.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/desktop_drop_files.hpp"
#include "host/gtk/main_loop.hpp"
#include "shell/runtime.hpp"

namespace zuvi::host {

namespace {

constexpr const char* uri_list_type = "text/uri-list";
// The view owns the DesktopDrops under this key. Late callbacks look it up again instead of
// keeping a pointer, and null means it is gone.
constexpr const char* drops_key = "zuvi-desktop-drops";

// One drag from outside, from its first motion over the view to its drop or
// its leaving. Lives on the main thread.
struct DesktopDrag {
  explicit DesktopDrag(GdkDragContext* drag_context)
      : context(static_cast<GdkDragContext*>(g_object_ref(drag_context))) {}
  // An idle leave still waiting is removed along with the record it was scheduled for.
  ~DesktopDrag() {
    if (leave_source != 0) g_source_remove(leave_source);
    g_object_unref(context);
  }
  DesktopDrag(const DesktopDrag&) = delete;
  DesktopDrag& operator=(const DesktopDrag&) = delete;

  GdkDragContext* context;
  // Asked for at the first motion; the source may answer late.
  std::optional<std::vector<DraggedFile>> files;
  std::size_t refused = 0;
  double x = 0;
  double y = 0;
  guint time = 0;
  // The page's last answer, given to the source at every motion.
  GdkDragAction action = static_cast<GdkDragAction>(0);
  // One question to the page at a time; a motion meanwhile asks again after.
  bool asking = false;
  bool moved_while_asking = false;
  // Set by the drop; from then on late hover answers and leaves are ignored.
  bool dropping = false;
  // Keeps each further motion from requesting the list again.
  bool data_asked = false;
  guint leave_source = 0;
};

// `drag` is null when no outside drag is current. The view is held without a reference because it
// owns this object.
struct DesktopDrops {
  WebKitWebView* view;
  shell::Runtime& runtime;
  std::shared_ptr<DesktopDrag> drag;
};

DesktopDrops& drops_of(gpointer data) { return *static_cast<DesktopDrops*>(data); }

// Atoms are interned, so equal names are equal pointers and no text is compared.
bool offers_uri_list(GdkDragContext* context) {
  const GdkAtom wanted = gdk_atom_intern_static_string(uri_list_type);
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == wanted) return true;
  }
  return false;
}

// Whether `context` is a drag of files from outside the application: the
// page's own drags have a source widget here and stay the engine's.
bool is_desktop_drag(GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

// The page's effect as an action the source offers; the source's own choice
// when the page names one it does not.
GdkDragAction action_for(GdkDragContext* context, DropEffect effect) {
  GdkDragAction wanted = static_cast<GdkDragAction>(0);
  switch (effect) {
    case DropEffect::none:
      return wanted;
    case DropEffect::copy:
      wanted = GDK_ACTION_COPY;
      break;
    case DropEffect::move:
      wanted = GDK_ACTION_MOVE;
      break;
    case DropEffect::link:
      wanted = GDK_ACTION_LINK;
      break;
  }
  // If the source offers copy and link and the page says move, the source's suggested action is
  // used. A page that answers none has already returned above, so its refusal is not replaced by
  // the suggestion.
  if ((gdk_drag_context_get_actions(context) & wanted) != 0) return wanted;
  return gdk_drag_context_get_suggested_action(context);
}

// Allocated for each script call and freed by on_page_answer. Its reference keeps the drag's
// context alive even after the record has left DesktopDrops.
struct PageQuestion {
  std::shared_ptr<DesktopDrag> drag;
  DragPhase phase;
};

void ask_page(DesktopDrops& drops, const std::shared_ptr<DesktopDrag>& drag, DragPhase phase);

// The message is JSON and goes in as an object literal. A page without the handler yields "none",
// which refuses the drag.
std::string page_script(const std::string& message) {
  return "(window.__ZUVI_HOST__&&window.__ZUVI_HOST__.__desktopDrag)?window.__ZUVI_HOST__.__desktopDrag(" + message +
         "):\"none\"";
}

void on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PageQuestion> question(static_cast<PageQuestion*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  // A failed script gives null here, which leaves the answer empty and so the effect none.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  std::string answer;
  if (value != nullptr) {
    if (jsc_value_is_string(value)) {
      gchar* text = jsc_value_to_string(value);
      answer = text;
      g_free(text);
    }
    g_object_unref(value);
  }
  DesktopDrag& drag = *question->drag;
  const DropEffect effect = drop_effect_of(answer);
  // Handled before the check for a current drag, because deliver_drop has usually cleared the slot
  // by now. The second FALSE means the source is not told to delete its data, even for a move.
  if (question->phase == DragPhase::drop) {
    gtk_drag_finish(drag.context, effect != DropEffect::none ? TRUE : FALSE, FALSE, drag.time);
    return;
  }
  // Must be cleared before ask_page is called below, which would otherwise only note another
  // motion and return.
  drag.asking = false;
  auto* drops = static_cast<DesktopDrops*>(g_object_get_data(G_OBJECT(view), drops_key));
  // A drag that has left or dropped meanwhile is no longer the source's question.
  if (drops == nullptr || drops->drag != question->drag || drag.dropping) return;
  // Kept as well as sent, so that the next motion can reply at once.
  drag.action = action_for(drag.context, effect);
  gdk_drag_status(drag.context, drag.action, drag.time);
  // Motions that came during the question collapse into one: five of them cause a single new
  // question, with the latest position.
  if (drag.moved_while_asking) {
    drag.moved_while_asking = false;
    ask_page(*drops, question->drag, DragPhase::over);
  }
}

// Only hover questions wait for each other; a leave or a drop is sent even while one is open.
void ask_page(DesktopDrops& drops, const std::shared_ptr<DesktopDrag>& drag, DragPhase phase) {
  if (phase == DragPhase::over) {
    if (drag->asking) {
      drag->moved_while_asking = true;
      return;
    }
    drag->asking = true;
  }
  const std::string script =
      page_script(desktop_drag_message(phase, drag->x, drag->y, drag->files.value_or(std::vector<DraggedFile>{}),
                                       drag->refused));
  webkit_web_view_evaluate_javascript(drops.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, on_page_answer, new PageQuestion{drag, phase});
}

// The drop, once the files' sizes are read away from the main thread.
void deliver_drop(DesktopDrops& drops, const std::shared_ptr<DesktopDrag>& drag) {
  // Nothing usable was dropped: the source hears of failure, and the page gets a leave instead of
  // a drop.
  if (!drag->files || drag->files->empty()) {
    gtk_drag_finish(drag->context, FALSE, FALSE, drag->time);
    ask_page(drops, drag, DragPhase::leave);
    drops.drag.reset();
    return;
  }
  // The task holds no strong reference, so the record, whose destructor releases a GDK object, is
  // not destroyed on the worker's thread.
  std::weak_ptr<DesktopDrag> waiting = drag;
  WebKitWebView* view = drops.view;
  drops.runtime.spawn_blocking_task([files = *drag->files, waiting = std::move(waiting), view]() mutable {
    read_sizes(files);
    on_main_loop([files = std::move(files), waiting = std::move(waiting), view]() mutable {
      const auto drag = waiting.lock();
      if (!drag) return;
      auto* drops = static_cast<DesktopDrops*>(g_object_get_data(G_OBJECT(view), drops_key));
      if (drops == nullptr) return;
      drag->files = std::move(files);
      ask_page(*drops, drag, DragPhase::drop);
      // Cleared only after the question has taken its own reference, and only if no newer drag has
      // taken the slot.
      if (drops->drag == drag) drops->drag.reset();
    });
  });
}

// FALSE leaves the drag to the engine's own handling; TRUE claims it for this code.
gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!is_desktop_drag(context)) return FALSE;
  DesktopDrops& drops = drops_of(data);
  // Another context means another drag, so the old record gives way to a fresh one.
  if (!drops.drag || drops.drag->context != context) {
    drops.drag = std::make_shared<DesktopDrag>(context);
  }
  if (!drops.drag->data_asked) {
    drops.drag->data_asked = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list_type), time);
  }
  DesktopDrag& drag = *drops.drag;
  // The pointer is over the view again, so a leave still waiting no longer holds.
  if (drag.leave_source != 0) {
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
  drag.x = x;
  drag.y = y;
  drag.time = time;
  // The source needs a reply to each motion, but the page answers later. Until then the last known
  // action stands, which starts as 0, no drop allowed.
  gdk_drag_status(context, drag.action, time);
  if (drag.files && !drag.files->empty()) ask_page(drops, drops.drag, DragPhase::over);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
  DesktopDrops& drops = drops_of(data);
  if (!drops.drag || drops.drag->context != context) return;
  // Keeps the engine's own handler from also taking data that was requested here.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // A reference of its own, since deliver_drop can clear drops.drag while still using the drag.
  const std::shared_ptr<DesktopDrag> drag = drops.drag;
  if (drag->files) return;
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  // A failed transfer counts as an empty list. `files` is then set but empty, so a drop that is
  // waiting gets finished instead of staying open.
  const std::string list = bytes == nullptr || length <= 0
                               ? std::string()
                               : std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  DraggedFiles found = local_files_of_uri_list(list, g_get_host_name());
  drag->files = described_files(found.paths);
  drag->refused = found.refused;
  // The drop came before the list, and on_drag_drop left the delivery to this point.
  if (drag->dropping) {
    deliver_drop(drops, drag);
  } else if (!drag->files->empty()) {
    ask_page(drops, drag, DragPhase::over);
  }
}

gboolean send_leave(gpointer data) {
  DesktopDrops& drops = drops_of(data);
  if (!drops.drag) return G_SOURCE_REMOVE;
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise the
  // record's destructor would remove it a second time.
  drops.drag->leave_source = 0;
  if (!drops.drag->dropping) {
    ask_page(drops, drops.drag, DragPhase::leave);
    drops.drag.reset();
  }
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  DesktopDrops& drops = drops_of(data);
  if (!drops.drag || drops.drag->context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK says leave just before it says drop: only a leave that no drop
  // follows reaches the page.
  if (drops.drag->leave_source == 0 && !drops.drag->dropping) {
    // Run from idle so that a drop following directly can still cancel it.
    drops.drag->leave_source = g_idle_add(send_leave, data);
  }
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  DesktopDrops& drops = drops_of(data);
  if (!drops.drag || drops.drag->context != context) return FALSE;
  const std::shared_ptr<DesktopDrag> drag = drops.drag;
  // Cancels the leave GTK sent just before this drop, which would otherwise be left pending.
  if (drag->leave_source != 0) {
    g_source_remove(drag->leave_source);
    drag->leave_source = 0;
  }
  drag->dropping = true;
  drag->x = x;
  drag->y = y;
  drag->time = time;
  // Without the list yet, nothing is delivered here: `dropping` is set, and on_drag_data_received
  // delivers when the data arrives.
  if (drag->files) {
    deliver_drop(drops, drag);
  } else if (!drag->data_asked) {
    drag->data_asked = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list_type), time);
  }
  return TRUE;
}

}  // namespace

void take_desktop_drops(WebKitWebView* view, shell::Runtime& runtime) {
  auto* drops = new DesktopDrops{view, runtime, nullptr};
  // The view deletes the object when it is finalized. The runtime is held by reference and must
  // outlive it.
  g_object_set_data_full(G_OBJECT(view), drops_key, drops, [](gpointer data) { delete static_cast<DesktopDrops*>(data); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), drops);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), drops);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), drops);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), drops);
}

}  // namespace zuvi::host
