// Native message, open and save dialogs, modal to the main window and
// answered from their response signals so the event loop keeps running.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/gtk/host_state.hpp"
#include "platform/glib_text.hpp"
#include "platform/known_folders.hpp"

namespace zuvi::host {

namespace {

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

struct MessageRequest {
  std::vector<std::string> labels;
  std::function<void(std::string)> answer;
  PageDialogs* open;
  std::uint64_t id = 0;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<MessageRequest*>(data);
  request->open->answered(request->id);
  // Closing the dialog without a button answers the last (dismissive) one.
  const std::size_t index = response >= 0 && static_cast<std::size_t>(response) < request->labels.size()
                                ? static_cast<std::size_t>(response)
                                : request->labels.size() - 1;
  request->answer(request->labels[index]);
  delete request;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct FileRequest {
  std::function<void(std::vector<std::string>)> answer;
  PageDialogs* open;
  std::uint64_t id = 0;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<FileRequest*>(data);
  request->open->answered(request->id);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  request->answer(std::move(paths));
  delete request;
  g_object_unref(dialog);
}

void add_filters(GtkFileChooser* chooser, const std::vector<shell::DialogFilter>& filters) {
  for (const shell::DialogFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      if (extension == "*") {
        gtk_file_filter_add_pattern(gtk_filter, "*");
        continue;
      }
      // Extensions match without regard to case.
      std::string pattern = "*.";
      for (char c : extension) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

bool is_folder(const std::string& path) { return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// Where a dialog starts when its default path names no folder that exists:
// the documents folder, else the home folder.
std::string fallback_folder() {
  for (const platform::KnownFolder folder : {platform::KnownFolder::documents, platform::KnownFolder::home}) {
    if (auto path = platform::known_folder(folder); path && is_folder(path->native())) return path->native();
  }
  return g_get_home_dir();
}

// Every dialog starts in a folder. Left to itself, GTK's chooser opens on its
// Recent view, which hands the first keys of a typed path to a location entry
// it has not realized yet (a critical warning for each) and completes nothing.
void start_in_folder(GtkFileChooser* chooser, const std::string& default_path, bool save) {
  if (is_folder(default_path)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    return;
  }
  const platform::GText parent(g_path_get_dirname(default_path.c_str()));
  const bool parent_exists = g_path_is_absolute(default_path.c_str()) != FALSE && is_folder(parent.get());
  if (save) {
    gtk_file_chooser_set_current_folder(chooser, parent_exists ? parent.get() : fallback_folder().c_str());
    if (!default_path.empty()) {
      gtk_file_chooser_set_current_name(chooser, platform::GText(g_path_get_basename(default_path.c_str())).get());
    }
  } else if (parent_exists) {
    gtk_file_chooser_set_filename(chooser, default_path.c_str());
  } else {
    gtk_file_chooser_set_current_folder(chooser, fallback_folder().c_str());
  }
}

}  // namespace

std::uint64_t PageDialogs::opened(std::function<void()> dismiss) {
  const std::uint64_t id = next_id_++;
  open_.emplace(id, std::move(dismiss));
  return id;
}

void PageDialogs::dismiss_all() {
  // Taken first: a dialog's own clean-up may reach this object again.
  std::map<std::uint64_t, std::function<void()>> open = std::exchange(open_, {});
  for (auto& [id, dismiss] : open) dismiss();
}

void Host::show_message(MessageDialog dialog, std::function<void(std::string label)> answer) {
  auto* request = new MessageRequest{std::move(dialog.buttons), std::move(answer), &dialogs_};
  GtkWidget* widget = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(dialog.kind), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  const std::string title = dialog.title.value_or(context_.identity.product_name);
  gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
  // Buttons appear in reading order; the first is the default.
  for (std::size_t i = 0; i < request->labels.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(widget), request->labels[i].c_str(), static_cast<gint>(i));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
  g_signal_connect(widget, "response", G_CALLBACK(on_message_response), request);
  // Closed without an answer: the answer would go to a page that has gone.
  request->id = dialogs_.opened([widget, request] {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_message_response), request);
    delete request;
    gtk_widget_destroy(widget);
  });
  gtk_widget_show_all(widget);
}

void Host::show_file_dialog(FileDialog dialog, std::function<void(std::vector<std::string> paths)> answer) {
  const bool save = dialog.mode == FileDialog::Mode::save;
  const GtkFileChooserAction action = save               ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = dialog.title.value_or(save ? "Save" : "Open");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), window_, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, dialog.multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, dialog.filters);
  start_in_folder(chooser, dialog.default_path.value_or(""), save);
  auto* request = new FileRequest{std::move(answer), &dialogs_};
  g_signal_connect(native, "response", G_CALLBACK(on_file_response), request);
  request->id = dialogs_.opened([native, request] {
    g_signal_handlers_disconnect_by_func(native, reinterpret_cast<gpointer>(on_file_response), request);
    delete request;
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
    g_object_unref(native);
  });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace zuvi::host
