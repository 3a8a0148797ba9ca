// Native message, open and save dialogs, modal to the main window and
// answered asynchronously so the event loop keeps running. Test builds can
// queue scripted answers so end-to-end tests need no person.
#include <nlohmann/json.hpp>

#include <deque>
#include <string>
#include <vector>

#include "host/gtk/host_state.hpp"

namespace zuvi::host {

namespace {

using nlohmann::json;

#ifdef ZUVI_TEST_HOOKS
std::deque<json> scripted_answers;
std::vector<json> shown_dialogs;
#endif

std::vector<std::string> button_labels(const json& args) {
  std::vector<std::string> labels;
  if (auto it = args.find("buttons"); it != args.end()) {
    if (it->is_array()) {
      for (const auto& label : *it) {
        if (label.is_string()) labels.push_back(label.get<std::string>());
      }
    } else if (it->is_object()) {
      // {ok, cancel} / {yes, no}: the affirmative label first.
      for (const char* key : {"ok", "yes", "no", "cancel"}) {
        if (it->contains(key) && (*it)[key].is_string()) labels.push_back((*it)[key].get<std::string>());
      }
    } else if (it->is_string()) {
      const std::string preset = it->get<std::string>();
      if (preset == "OkCancel") labels = {"Ok", "Cancel"};
      if (preset == "YesNo") labels = {"Yes", "No"};
      if (preset == "YesNoCancel") labels = {"Yes", "No", "Cancel"};
    }
  }
  if (labels.empty()) labels.emplace_back("Ok");
  return labels;
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

struct MessageRequest {
  std::vector<std::string> labels;
  shell::ReplyFn reply;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<MessageRequest*>(data);
  // Closing the dialog without a button answers the last (dismissive) one.
  const std::size_t index = response >= 0 && static_cast<std::size_t>(response) < request->labels.size()
                                ? static_cast<std::size_t>(response)
                                : request->labels.size() - 1;
  request->reply(shell::CommandReply::json(json(request->labels[index]).dump()));
  delete request;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct FileRequest {
  bool save = false;
  bool multiple = false;
  bool directory = false;
  Host* host = nullptr;
  shell::ReplyFn reply;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<FileRequest*>(data);
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (!request->save && !request->directory) {
      for (const auto& path : paths) (void)request->host->services().allow_asset_file(path);
    }
    if (request->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  request->reply(shell::CommandReply::json(answer.dump()));
  delete request;
  g_object_unref(dialog);
}

void add_filters(GtkFileChooser* chooser, const json& args) {
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const auto& filter : *it) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.value("name", "").c_str());
    if (auto extensions = filter.find("extensions"); extensions != filter.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        const std::string text = extension.get<std::string>();
        if (text == "*") {
          gtk_file_filter_add_pattern(gtk_filter, "*");
          continue;
        }
        // Extensions match without regard to case.
        std::string pattern = "*.";
        for (char c : text) {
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
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

}  // namespace

#ifdef ZUVI_TEST_HOOKS
bool handle_dialog_test_command(const std::string& command, const std::string& body, shell::ReplyFn& reply) {
  if (command == "__test_dialog_answers") {
    json args = json::parse(body, nullptr, false);
    if (args.is_object() && args.contains("answers") && args["answers"].is_array()) {
      for (const auto& answer : args["answers"]) scripted_answers.push_back(answer);
    }
    reply(shell::CommandReply::json("null"));
    return true;
  }
  if (command == "__test_dialogs_shown") {
    reply(shell::CommandReply::json(json(shown_dialogs).dump()));
    return true;
  }
  return false;
}
#endif

void handle_dialog(Host& host, const std::string& command, const json& args, shell::ReplyFn reply) {
#ifdef ZUVI_TEST_HOOKS
  shown_dialogs.push_back({{"command", command}, {"args", args}});
  if (!scripted_answers.empty()) {
    json answer = scripted_answers.front();
    scripted_answers.pop_front();
    if (command == "plugin:dialog|open" && answer.is_string()) {
      (void)host.services().allow_asset_file(answer.get<std::string>());
    }
    reply(shell::CommandReply::json(answer.dump()));
    return;
  }
#endif
  if (command == "plugin:dialog|message") {
    const std::string message = args.value("message", "");
    auto* request = new MessageRequest{button_labels(args), std::move(reply)};
    GtkWidget* dialog = gtk_message_dialog_new(host.window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(args.value("kind", "info")), GTK_BUTTONS_NONE, "%s",
                                               message.c_str());
    const std::string title = args.value("title", host.context().identity.product_name);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Buttons appear in reading order; the first is the default.
    for (std::size_t i = 0; i < request->labels.size(); ++i) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), request->labels[i].c_str(), static_cast<gint>(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
    gtk_widget_show_all(dialog);
    return;
  }

  const bool save = command == "plugin:dialog|save";
  auto* request = new FileRequest{save, !save && args.value("multiple", false), !save && args.value("directory", false),
                                  &host, std::move(reply)};
  const GtkFileChooserAction action = save                 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = args.contains("title") && args["title"].is_string() ? args["title"].get<std::string>()
                            : save                                               ? "Save"
                                                                                 : "Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), host.window(), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request->multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  if (args.contains("defaultPath") && args["defaultPath"].is_string()) {
    const std::string default_path = args["defaultPath"].get<std::string>();
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gchar* name = g_path_get_basename(default_path.c_str());
      if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace zuvi::host
