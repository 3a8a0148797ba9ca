/*
 * Runs the page's built-in commands by looking the name up in a constant table and calling the
 * row's function. invoke_builtin wraps the reply so that only the first answer gets through and
 * bundles it with the window, services and context in a BuiltinCall; run_builtin then reads the
 * typed arguments before a body sees them. Window and path bodies answer at once, dialogs answer
 * from the callback they hand to the window, and the update check answers from a blocking task.
 * EventListeners keeps the page's listeners by event and sends emitted payloads down their
 * channels.
 */
#include "host/builtin_commands.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <tuple>

#include "core/json_writer.hpp"
#include "core/propagate.hpp"
#include "core/text.hpp"
#include "host/path_builtins.hpp"
#include "host/updater.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "shell/command_args.hpp"
#include "core/command_reply.hpp"

#ifdef ZUVI_TEST_HOOKS
#include "shell/test_hooks.hpp"
#endif

namespace zuvi::host {

// ---- events -------------------------------------------------------------

std::uint64_t EventListeners::listen(const std::string& event, std::uint64_t channel) {
  // Ids start at 1 and run on across events: listening to "a" and then "b" gives 1 and 2.
  // forget_all leaves the counter alone, so an id kept from an earlier page never matches a newer
  // listener.
  const std::uint64_t id = next_id_++;
  listeners_[event].emplace_back(id, channel);
  return id;
}

// An id counts only together with the event it was given for; an unknown event or id changes
// nothing. Removing the last listener leaves an empty list under the event's name.
void EventListeners::unlisten(const std::string& event, std::uint64_t id) {
  if (const auto it = listeners_.find(event); it != listeners_.end()) {
    std::erase_if(it->second, [id](const auto& entry) { return entry.first == id; });
  }
}

// The payload is spliced in as raw JSON, so a broken one would break the whole message. Event
// "tick" with payload 5 and listener 3 gives {"event":"tick","id":3,"payload":5}. The loop walks
// the stored list itself, which must not change while it runs.
void EventListeners::emit(std::string_view event, std::string_view payload_json) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  for (const auto& [id, channel] : it->second) {
    core::JsonWriter message;
    message.begin_object().member("event", event).member("id", id).key("payload").raw_value(payload_json).end_object();
    channels_.send(channel, message.take());
  }
}

bool EventListeners::has_listeners(std::string_view event) const {
  const auto it = listeners_.find(event);
  // The second test is needed because unlisten can leave an event with an empty list.
  return it != listeners_.end() && !it->second.empty();
}

// ---- the built-in rows --------------------------------------------------

namespace {

using namespace shell::args;
using MaybeText = std::optional<std::string>;
using MaybeFlag = std::optional<bool>;
using Labels = std::vector<std::string>;

// Refers to things owned by invoke_builtin's caller and, for ctx, by invoke_builtin itself. The
// call ends when the row returns, so work that answers later must take the reply out of it and
// never capture the call or its ctx.
struct BuiltinCall {
  WindowShell& window;
  shell::AppServices& services;
  shell::CommandContext& ctx;
  shell::ReplyFn reply;
};

struct BuiltinRow {
  std::string_view name;
  void (*run)(BuiltinCall&);
};

// Reads the kinds as the command table does, then hands them to Body, which
// answers through the call (at once, or later for a dialog).
template <auto Body, class... Kinds>
void run_builtin(BuiltinCall& call) {
  // On an argument fault the error is the answer and Body never runs, so a command has no effect
  // on half-read arguments.
  auto values = read_arguments<Kinds...>(call.ctx);
  if (!values) {
    call.reply(std::unexpected(std::move(values.error())));
    return;
  }
  // Values go to Body by position, in the order the row lists its kinds.
  std::apply([&](auto&... value) { Body(call, std::move(value)...); }, *values);
}

void answer(BuiltinCall& call, zuvi::CommandOutcome outcome) { call.reply(std::move(outcome)); }
void answer_null(BuiltinCall& call) { call.reply(zuvi::reply_none()); }
void answer_bool(BuiltinCall& call, bool value) { call.reply(zuvi::CommandReply::json(value ? "true" : "false")); }

// A body that answers what a plain function of the arguments gives.
template <auto Function>
constexpr auto replying = [](BuiltinCall& call, auto... values) {
  using Result = decltype(Function(values...));
  // The result type picks the encoding when the row is compiled: bool becomes a JSON true or
  // false, std::string goes through reply_string, and other types go through to_outcome, which can
  // also carry a failure.
  if constexpr (std::is_same_v<Result, bool>) {
    answer_bool(call, Function(values...));
  } else if constexpr (std::is_same_v<Result, std::string>) {
    call.reply(zuvi::reply_string(Function(values...)));
  } else {
    answer(call, zuvi::to_outcome(Function(values...)));
  }
};

// -- window

void minimize(BuiltinCall& call) {
  call.window.minimize();
  answer_null(call);
}

void toggle_maximize(BuiltinCall& call) {
  call.window.toggle_maximize();
  answer_null(call);
}

void is_maximized(BuiltinCall& call) { answer_bool(call, call.window.is_maximized()); }

// The answer goes first: closing may end the page that waits for it.
void close_window(BuiltinCall& call) {
  answer_null(call);
  call.window.close();
}

void destroy_window(BuiltinCall& call) {
  // Answers first for the same reason as close_window: the page may be gone once the window is
  // destroyed.
  answer_null(call);
  call.window.destroy();
}

void start_dragging(BuiltinCall& call) {
  call.window.start_dragging();
  answer_null(call);
}

// -- events

void listen(BuiltinCall& call, std::string event, shell::ProgressChannel handler) {
  // Only the channel's number is stored; emit later sends to it by that number.
  const std::uint64_t id = call.window.events().listen(event, handler.id());
  call.reply(zuvi::CommandReply::json(core::JsonWriter().unsigned_integer(id).take()));
}

void unlisten(BuiltinCall& call, std::string event, std::uint64_t id) {
  call.window.events().unlisten(event, id);
  answer_null(call);
}

void emit(BuiltinCall& call, std::string event, MaybeText payload) {
  // The payload is already JSON text, so a missing one becomes the literal null rather than an
  // empty string, which would leave the message malformed.
  call.window.events().emit(event, payload.value_or("null"));
  answer_null(call);
}

// -- dialogs

std::string dialog_answer_json(const std::vector<std::string>& paths, bool multiple) {
  // An empty list means the dialog was cancelled, and answers null even when several paths were
  // allowed. Otherwise paths a and b give ["a","b"] with multiple set, and just "a" without it.
  if (paths.empty()) return "null";
  core::JsonWriter out;
  if (!multiple) return out.string(paths.front()).take();
  out.begin_array();
  for (const std::string& path : paths) out.string(path);
  return out.end_array().take();
}

#ifdef ZUVI_TEST_HOOKS
// A scripted answer stands in for the person while one is queued.
bool answered_by_script(BuiltinCall& call, bool allows_opened_file) {
  // True means the reply has been sent and the caller must return without showing a dialog. The
  // request is recorded whether or not an answer is queued, with an empty body written as {}.
  const shell::Invocation& invocation = call.ctx.invocation;
  shell::test_hooks::record_dialog(invocation.command, invocation.body.empty() ? "{}" : invocation.body);
  auto scripted = shell::test_hooks::take_dialog_answer();
  if (!scripted) return false;
  if (allows_opened_file) {
    // The chosen file must be allowed before the reply goes out, as in the real dialog. A null
    // answer names no file and allows nothing.
    if (auto chosen = core::json_read::parse_compact(*scripted); chosen && chosen->is_string()) {
      (void)call.services.allow_asset_file(chosen->get<std::string>());
    }
  }
  call.reply(zuvi::CommandReply::json(std::move(*scripted)));
  return true;
}
#else
// Without the test hooks no answer is scripted, so each dialog goes on to the window.
bool answered_by_script(BuiltinCall&, bool) { return false; }
#endif

void message(BuiltinCall& call, MaybeText title, MaybeText text, MaybeText kind, std::optional<Labels> buttons) {
  if (answered_by_script(call, false)) return;
  MessageDialog dialog{std::move(title), text.value_or(""), kind.value_or("info"), buttons.value_or(Labels{})};
  // MessageDialog promises at least one button; this covers both a missing list and an empty one.
  if (dialog.buttons.empty()) dialog.buttons.emplace_back("Ok");
  call.window.show_message(std::move(dialog), [reply = std::move(call.reply)](std::string label) {
    reply(zuvi::reply_string(label));
  });
}

// A default path only preselects; one holding a NUL would preselect another
// file than it names, so it is left out.
MaybeText usable_default(MaybeText path) {
  if (path && platform::holds_nul(*path)) return std::nullopt;
  return path;
}

void open_dialog(BuiltinCall& call, MaybeText title, MaybeText default_path,
                 std::optional<std::vector<shell::DialogFilter>> filters, MaybeFlag multiple, MaybeFlag directory) {
  if (answered_by_script(call, true)) return;
  FileDialog dialog{FileDialog::Mode::open, std::move(title), usable_default(std::move(default_path)),
                    std::move(filters).value_or(std::vector<shell::DialogFilter>{}), multiple.value_or(false),
                    directory.value_or(false)};
  // Both flags are read before the dialog is moved into the call below, since the callback needs
  // them after it is gone.
  const bool many = dialog.multiple;
  const bool files = !dialog.directory;
  call.window.show_file_dialog(std::move(dialog), [reply = std::move(call.reply), &services = call.services, many,
                                                   files](std::vector<std::string> paths) {
    // Files the person picked may be shown in the page as they are.
    if (files) {
      // Allowed before the reply, so the page can load a file as soon as it learns the path.
      // Chosen folders are not allowed this way.
      for (const std::string& path : paths) (void)services.allow_asset_file(path);
    }
    reply(zuvi::CommandReply::json(dialog_answer_json(paths, many)));
  });
}

void save_dialog(BuiltinCall& call, MaybeText title, MaybeText default_path,
                 std::optional<std::vector<shell::DialogFilter>> filters) {
  if (answered_by_script(call, false)) return;
  FileDialog dialog{FileDialog::Mode::save, std::move(title), usable_default(std::move(default_path)),
                    std::move(filters).value_or(std::vector<shell::DialogFilter>{}), false, false};
  // A save dialog yields a single path or null, and unlike open it allows no file to be shown in
  // the page.
  call.window.show_file_dialog(std::move(dialog), [reply = std::move(call.reply)](std::vector<std::string> paths) {
    reply(zuvi::CommandReply::json(dialog_answer_json(paths, false)));
  });
}

// -- process

void exit_process(BuiltinCall& call, std::optional<std::int32_t> code) {
  // The answer is given before the event loop is told to end. A missing code exits with 0.
  answer_null(call);
  call.window.quit(code.value_or(0));
}

void restart(BuiltinCall& call) {
  // An installer has taken over and the application is ending: a second
  // copy would race it for the files it replaces.
  if (const Updater* updater = call.window.updater(); updater != nullptr && updater->exiting()) {
    answer_null(call);
    return;
  }
  // The new copy is started before this one quits, so if it fails to start the application keeps
  // running and the page gets the error.
  if (!platform::spawn_own_copy()) {
    call.reply(std::unexpected(std::string("Failed to restart the application.")));
    return;
  }
  answer_null(call);
  call.window.quit(0);
}

// -- updater

// [[name, value], ...] as the page's header list gives them; a name that is
// not a header token or a value with a line break would change the request.
Read<std::vector<core::http::Header>> read_header_pairs(const Json& value) {
  return core::json_read::read_list<core::http::Header>(value, [](const Json& pair) -> Read<core::http::Header> {
    ZUVI_TRY(texts, read_text_list(pair));
    if (texts->size() != 2) return std::unexpected(std::string("invalid length, expected a name and a value"));
    const std::string& name = (*texts)[0];
    const std::string& text = (*texts)[1];
    constexpr std::string_view token_characters =
        "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The empty test is needed because find_first_not_of finds nothing in an empty name and would
    // pass it. ["X-A","1"] is accepted, while ["X A","1"] fails on the space.
    const bool token = !name.empty() && name.find_first_not_of(token_characters) == std::string::npos;
    if (!token || !core::is_visible_ascii(text)) {
      return std::unexpected(std::string("invalid header, expected a name and a value"));
    }
    return core::http::Header{name, text};
  });
}
template <Key K>
using OptHeaders = Optional<K, &read_header_pairs>;
template <Key K>
using OptU64 = Optional<K, &core::json_read::read_u64>;

// The exchange waits on the network: a blocking task answers it.
void check_update(BuiltinCall& call, std::optional<std::vector<core::http::Header>> headers,
                  std::optional<std::uint64_t> timeout) {
  Updater* updater = call.window.updater();
  if (updater == nullptr) {
    call.reply(std::unexpected(call.ctx.invocation.command + " is not available in this build."));
    return;
  }
  Updater::CheckOptions options;
  options.headers = std::move(headers).value_or(std::vector<core::http::Header>{});
  // Capped at 86,400,000 ms, which is 24 hours: 5,000 stays 5 seconds and 100,000,000 becomes the
  // cap. The cap also keeps a huge unsigned value from turning negative in the signed milliseconds
  // count. Without a timeout the options keep their default.
  if (timeout) options.timeout = std::chrono::milliseconds(std::min<std::uint64_t>(*timeout, 86'400'000));
  call.services.runtime.spawn_blocking_task(
      [updater, options = std::move(options), reply = call.reply](std::stop_token stop) mutable {
        // The task's own stop token goes into the options, so the check receives it. Writing to
        // the captured options is why the lambda is mutable.
        options.stop = std::move(stop);
        auto answer = updater->check(options);
        if (!answer) {
          reply(std::unexpected(std::move(answer.error())));
        } else {
          reply(zuvi::CommandReply::json(std::move(*answer)));
        }
      });
}

// The updater's own download and install would run a package whose
// signature nothing checked against the application's key.
void refuse_unchecked_install(BuiltinCall& call) {
  call.reply(std::unexpected(call.ctx.invocation.command +
                             " is refused: updates are installed only by install_studio_update, which verifies the "
                             "package signature."));
}

// Each row's kinds must follow the order of its body's parameters. A swap of two kinds with the
// same type, such as title and defaultPath, would still compile and hand each value to the wrong
// parameter. Names are matched whole and the first match wins.
constexpr BuiltinRow kBuiltins[] = {
    {"plugin:dialog|message",
     &run_builtin<message, OptText<"title">, OptText<"message">, OptText<"kind">, OptTextList<"buttons">>},
    {"plugin:dialog|open", &run_builtin<open_dialog, OptText<"title">, OptText<"defaultPath">,
                                        OptDialogFilters<"filters">, OptBool<"multiple">, OptBool<"directory">>},
    {"plugin:dialog|save",
     &run_builtin<save_dialog, OptText<"title">, OptText<"defaultPath">, OptDialogFilters<"filters">>},
    {"plugin:event|emit", &run_builtin<emit, Text<"event">, OptJson<"payload">>},
    {"plugin:event|emit_to", &run_builtin<emit, Text<"event">, OptJson<"payload">>},
    {"plugin:event|listen", &run_builtin<listen, Text<"event">, Channel<"handler">>},
    {"plugin:event|unlisten", &run_builtin<unlisten, Text<"event">, U64<"eventId">>},
    {"plugin:path|basename", &run_builtin<replying<&path_builtins::basename>, Text<"path">, OptText<"ext">>},
    {"plugin:path|dirname", &run_builtin<replying<&path_builtins::dirname>, Text<"path">>},
    {"plugin:path|extname", &run_builtin<replying<&path_builtins::extname>, Text<"path">>},
    {"plugin:path|is_absolute", &run_builtin<replying<&path_builtins::is_absolute>, Text<"path">>},
    {"plugin:path|join", &run_builtin<replying<&path_builtins::join>, TextList<"paths">>},
    {"plugin:path|normalize", &run_builtin<replying<&path_builtins::normalize>, Text<"path">>},
    {"plugin:path|resolve", &run_builtin<replying<&path_builtins::resolve>, TextList<"paths">>},
    {"plugin:path|resolve_directory",
     &run_builtin<replying<&path_builtins::resolve_directory>, Text<"directory">, OptText<"path">>},
    {"plugin:process|exit", &run_builtin<exit_process, OptI32<"code">>},
    {"plugin:process|restart", &run_builtin<restart>},
    {"plugin:updater|check", &run_builtin<check_update, OptHeaders<"headers">, OptU64<"timeout">>},
    {"plugin:updater|download", &run_builtin<refuse_unchecked_install>},
    {"plugin:updater|download_and_install", &run_builtin<refuse_unchecked_install>},
    {"plugin:updater|install", &run_builtin<refuse_unchecked_install>},
    {"plugin:window|close", &run_builtin<close_window>},
    {"plugin:window|destroy", &run_builtin<destroy_window>},
    {"plugin:window|internal_toggle_maximize", &run_builtin<toggle_maximize>},
    {"plugin:window|is_maximized", &run_builtin<is_maximized>},
    {"plugin:window|minimize", &run_builtin<minimize>},
    {"plugin:window|start_dragging", &run_builtin<start_dragging>},
    {"plugin:window|toggle_maximize", &run_builtin<toggle_maximize>},
};

}  // namespace

void invoke_builtin(WindowShell& window, shell::Invocation invocation, shell::AppServices& services,
                    shell::ReplyFn reply) {
  const auto row = std::find_if(std::begin(kBuiltins), std::end(kBuiltins),
                                [&](const BuiltinRow& candidate) { return candidate.name == invocation.command; });
  if (row == std::end(kBuiltins)) {
    reply(std::unexpected(invocation.command + " is not available in this build."));
    return;
  }
  // The reply is shared so that whatever a body throws, the page still gets
  // one answer; a dialog's body hands it on to the dialog.
  auto once = std::make_shared<shell::ReplyFn>(std::move(reply));
  // The stored function is emptied before it is called, so a second answer, even one made during
  // the first, finds nothing and is dropped. If a body answers null and its window call then
  // throws, the page keeps the null.
  shell::ReplyFn guarded = [once](zuvi::CommandOutcome outcome) {
    if (shell::ReplyFn pending = std::exchange(*once, nullptr)) pending(std::move(outcome));
  };
  shell::CommandContext ctx(services, invocation, "");
  // The call gets a copy of guarded. A body may move its copy into a dialog callback, and the
  // handlers below can still answer through the same shared reply.
  BuiltinCall call{window, services, ctx, guarded};
  try {
    row->run(call);
  } catch (const std::exception& error) {
    // Reaches the page only if nothing has answered yet, for example as "plugin:path|join failed:
    // " and the exception's text.
    guarded(std::unexpected(invocation.command + " failed: " + error.what()));
  } catch (...) {
    guarded(std::unexpected(invocation.command + " failed."));
  }
}

}  // namespace zuvi::host
