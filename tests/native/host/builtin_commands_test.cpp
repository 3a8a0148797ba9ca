/*
 * Runs the built-in path, event, window, process, updater and dialog commands against a recording
 * window, and compares their replies with the calls and channel messages they leave behind. Most
 * commands answer before the call returns, so text_of can give their reply or error at once. A
 * dialog instead leaves its answer function in the window, and the test calls that function to
 * finish the command. Calls, listeners and allowed files pile up during a test, so the order of
 * steps matters.
 */
#include "host/builtin_commands.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "builtin_fixture.hpp"

namespace zuvi::host {
namespace {

using test::BuiltinFixture;

class Builtins : public BuiltinFixture {};

// Every built-in reads its arguments with the command table's readers: the
// same texts for the same faults, and a body that cannot be read is refused,
// never taken for an empty one. Nothing is done to the window on a refusal.
TEST_F(Builtins, AnswerArgumentFaultsInTheCommandTableGrammar) {
  struct Case {
    std::string command;
    std::string body;
    std::string error;
  };
  // Shared start of the two rows that send plugin:path|basename a body that is not valid JSON.
  const std::string bad_body = "invalid args `path` for command `plugin:path|basename`: ";
  // A number of the wrong kind is an invalid type (1.5), while a whole number that does not fit is
  // an invalid value (4294967296 is 2 to the power 32, too large for i32). An unreadable body is
  // blamed on one named argument, such as title for open. An early end is placed one column past
  // the last character: the 12 characters of {"path":"/a" give column 13.
  const std::vector<Case> cases = {
      {"plugin:path|basename", R"({"path":5})",
       "invalid args `path` for command `plugin:path|basename`: invalid type: integer `5`, expected a string"},
      {"plugin:path|dirname", "{}",
       "invalid args `path` for command `plugin:path|dirname`: command plugin:path|dirname missing required key path"},
      {"plugin:path|basename", R"({"path":"/a","ext":true})",
       "invalid args `ext` for command `plugin:path|basename`: invalid type: boolean `true`, expected a string"},
      {"plugin:path|join", R"({"paths":["/a",1]})",
       "invalid args `paths` for command `plugin:path|join`: invalid type: integer `1`, expected a string"},
      {"plugin:path|resolve_directory", R"({"directory":"home","path":6})",
       "invalid args `path` for command `plugin:path|resolve_directory`: invalid type: integer `6`, expected a string"},
      {"plugin:event|listen", R"({"event":"window:resized","handler":5})",
       "invalid args `handler` for command `plugin:event|listen`: invalid type: integer `5`, expected a string"},
      {"plugin:event|listen", R"({"event":"window:resized","handler":"x"})",
       "invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format"},
      {"plugin:event|unlisten", R"({"event":"e","eventId":"1"})",
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid type: string \"1\", expected usize"},
      {"plugin:event|emit", R"({"payload":1})",
       "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing required key event"},
      {"plugin:process|exit", R"({"code":1.5})",
       "invalid args `code` for command `plugin:process|exit`: invalid type: floating point `1.5`, expected i32"},
      {"plugin:process|exit", R"({"code":4294967296})",
       "invalid args `code` for command `plugin:process|exit`: invalid value: integer `4294967296`, expected i32"},
      {"plugin:dialog|message", R"({"message":"m","buttons":"OkCancel"})",
       "invalid args `buttons` for command `plugin:dialog|message`: invalid type: string \"OkCancel\", expected a "
       "sequence"},
      {"plugin:dialog|open", R"({"multiple":"yes"})",
       "invalid args `multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", expected a boolean"},
      {"plugin:dialog|save", R"({"filters":[{"name":"Layouts"}]})",
       "invalid args `filters` for command `plugin:dialog|save`: missing field `extensions`"},
      {"plugin:path|basename", "abc", bad_body + "expected value at line 1 column 1"},
      {"plugin:path|basename", "{\"path\":\"/a\"", bad_body + "EOF while parsing an object at line 1 column 13"},
      {"plugin:dialog|open", "{\"title\":", "invalid args `title` for command `plugin:dialog|open`: EOF while parsing a value at line 1 column 10"},
      {"plugin:event|emit", "[1,", "invalid args `event` for command `plugin:event|emit`: EOF while parsing a value at line 1 column 4"},
      {"plugin:process|exit", "{code:1}", "invalid args `code` for command `plugin:process|exit`: key must be a string at line 1 column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    EXPECT_EQ(text_of(c.command, c.body), "error: " + c.error);
  }
  // The last argument marks the body as raw bytes, which is refused even though these bytes would
  // parse as a good object.
  EXPECT_EQ(text_of("plugin:path|normalize", R"({"path":"/a"})", true),
            "error: invalid args `path` for command `plugin:path|normalize`: command plugin:path|normalize expected a "
            "value for key path but the IPC call used a bytes payload");
  // The dialog rows are covered here as well: had one got past its arguments, the window would
  // have recorded a "message" or "file dialog" call.
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_TRUE(channels_.messages().empty());
}

TEST_F(Builtins, ArgumentFaultsReadAsThoseOfApplicationCommands) {
  // The bodies cover a wrong type, a null, JSON that ends early, and an array where an object is
  // expected.
  for (const std::string body : {R"({"path":5})", R"({"path":null})", "{", "[]"}) {
    SCOPED_TRACE(body);
    std::string application = error_of("delete_project_item", body);
    std::string builtin = text_of("plugin:path|normalize", body);
    for (std::string* text : {&application, &builtin}) {
      for (const std::string name : {"delete_project_item", "plugin:path|normalize"}) {
        // A text can name its command more than once, as the missing key error does, so the search
        // repeats until nothing is found. It ends because "<command>" contains neither name.
        for (std::size_t at; (at = text->find(name)) != std::string::npos;) text->replace(at, name.size(), "<command>");
      }
    }
    // Only text_of puts "error: " before the error, so the prefix is added to the other side to
    // compare like with like.
    EXPECT_EQ("error: " + application, builtin);
  }
}

TEST_F(Builtins, WindowRowsActOnTheWindowAndAnswerFirst) {
  // An empty body is accepted here, unlike the faulty bodies above, and the recording window
  // starts out not maximized.
  EXPECT_EQ(text_of("plugin:window|is_maximized", ""), "false");
  EXPECT_EQ(text_of("plugin:window|toggle_maximize", "{}"), "null");
  // The recording window flips its flag on each toggle, so this answer shows that the command
  // reads the window's present state.
  EXPECT_EQ(text_of("plugin:window|is_maximized", ""), "true");
  EXPECT_EQ(text_of("plugin:window|internal_toggle_maximize", "{}"), "null");
  for (const char* command : {"minimize", "start_dragging", "close", "destroy"}) {
    EXPECT_EQ(text_of(std::string("plugin:window|") + command, "{}"), "null");
  }
  EXPECT_EQ(text_of("plugin:process|exit", R"({"code":3})"), "null");
  // Without a code the exit status is 0, which gives the "quit 0" at the end of the list below.
  EXPECT_EQ(text_of("plugin:process|exit", "{}"), "null");
  // The list has no entry for is_maximized, because the recording window notes only calls that act
  // on it. Both toggle commands end in the same window method.
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"toggle_maximize", "toggle_maximize", "minimize",
                                                      "start_dragging", "close", "destroy", "quit 3", "quit 0"}));
  // The recording window's updater pointer is null unless a test sets it, and the command then
  // answers with this error.
  EXPECT_EQ(text_of("plugin:updater|check", "{}"), "error: plugin:updater|check is not available in this build.");
}

TEST_F(Builtins, EventsReachEachListenerUntilItLeaves) {
  // The number after __CHANNEL__: is the channel that the listener's messages go to, while the
  // reply is the listener's own id. Here channel 7 gets id 1 and channel 8 gets id 2.
  const std::string first = text_of("plugin:event|listen",
                                    R"({"event":"window:resized","target":{"kind":"Any"},"handler":"__CHANNEL__:7"})");
  const std::string second = text_of("plugin:event|listen", R"({"event":"window:resized","handler":"__CHANNEL__:8"})");
  EXPECT_EQ(first, "1");
  EXPECT_EQ(second, "2");
  // The payload passes as the page sent it, an array of small numbers too.
  EXPECT_EQ(text_of("plugin:event|emit", R"({"event":"window:resized","payload":{"w":[1,2,300],"t":"\u00e9"}})"),
            "null");
  // Removing id 1 leaves the second listener in place, so only channel 8 receives the next event.
  EXPECT_EQ(text_of("plugin:event|unlisten", R"({"event":"window:resized","eventId":1})"), "null");
  // No payload is sent, so the message carries null. The listener on channel 8 named no target
  // when it registered, and still hears an event aimed at main.
  EXPECT_EQ(text_of("plugin:event|emit_to", R"({"target":"main","event":"window:resized"})"), "null");
  // An event that nobody listens to is still answered with null, and adds nothing to the messages.
  EXPECT_EQ(text_of("plugin:event|emit", R"({"event":"other","payload":1})"), "null");
  const std::string message = R"({"event":"window:resized","id":1,"payload":{"t":"é","w":[1,2,300]}})";
  EXPECT_EQ(channels_.messages(), (std::vector<std::pair<std::uint64_t, std::string>>{
                                      {7, message},
                                      {8, R"({"event":"window:resized","id":2,"payload":{"t":"é","w":[1,2,300]}})"},
                                      {8, R"({"event":"window:resized","id":2,"payload":null})"},
                                  }));
}

TEST_F(Builtins, AGonePageLeavesNoListenerBehind) {
  text_of("plugin:event|listen", R"({"event":"window:close-requested","handler":"__CHANNEL__:3"})");
  text_of("plugin:event|listen", R"({"event":"window:resized","handler":"__CHANNEL__:4"})");
  ASSERT_TRUE(window_.events().has_listeners("window:close-requested"));
  // One call drops the listeners of every event, here two events with one listener each.
  window_.events().forget_all();
  // The window closes at once again, and nothing is sent to the page's old channels.
  EXPECT_FALSE(window_.events().has_listeners("window:close-requested"));
  EXPECT_FALSE(window_.events().has_listeners("window:resized"));
  EXPECT_EQ(text_of("plugin:event|emit", R"({"event":"window:resized","payload":1})"), "null");
  EXPECT_TRUE(channels_.messages().empty());
  // A new page listens afresh.
  EXPECT_NE(text_of("plugin:event|listen", R"({"event":"window:close-requested","handler":"__CHANNEL__:9"})"), "");
  EXPECT_TRUE(window_.events().has_listeners("window:close-requested"));
}

TEST_F(Builtins, MessageDialogsAnswerThePressedLabel) {
  // No answer comes back because the dialog is still open. The answer function kept by the window
  // refers to a local variable of builtin that is gone by now, so it must not be called; the next
  // dialog replaces it.
  EXPECT_FALSE(builtin("plugin:dialog|message", R"({"message":"Delete?","kind":"warning","buttons":["Delete","Cancel"]})"));
  ASSERT_TRUE(window_.message);
  EXPECT_EQ(window_.message->message, "Delete?");
  EXPECT_EQ(window_.message->kind, "warning");
  EXPECT_FALSE(window_.message->title);
  EXPECT_EQ(window_.message->buttons, (std::vector<std::string>{"Delete", "Cancel"}));

  // The answer variable lives in the test and invoke_builtin is called directly, so that the
  // callback can still write to it when the dialog is answered later.
  std::optional<zuvi::CommandOutcome> answer;
  host::invoke_builtin(window_, shell::Invocation{"plugin:dialog|message", R"({"message":"Saved"})", false, {}},
                       services_, [&answer](zuvi::CommandOutcome outcome) { answer = std::move(outcome); });
  // Neither kind nor buttons was sent, so these are the defaults.
  EXPECT_EQ(window_.message->kind, "info");
  EXPECT_EQ(window_.message->buttons, std::vector<std::string>{"Ok"});
  EXPECT_FALSE(answer);
  // The pressed label goes back to the page as a JSON string, with its quotes.
  window_.message_answer("Ok");
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->data, R"("Ok")");
}

TEST_F(Builtins, FileDialogsAnswerPathsAndLetPickedFilesBeShown) {
  struct Case {
    std::string command;
    std::string body;
    std::vector<std::string> picked;
    std::string reply;
    std::vector<std::string> allowed;
  };
  // One picked path is answered as a plain string, several as an array, and none as null even when
  // multiple was asked for. Only files picked through open become allowed; a picked folder and a
  // save path do not.
  const std::vector<Case> cases = {
      {"plugin:dialog|open", R"({"title":"Import","filters":[{"name":"Pictures","extensions":["png","JPG"]}]})",
       {"/p/a.png"}, R"("/p/a.png")", {"/p/a.png"}},
      {"plugin:dialog|open", R"({"multiple":true})", {"/p/a.png", "/p/b \"2\".png"}, R"(["/p/a.png","/p/b \"2\".png"])",
       {"/p/a.png", "/p/b \"2\".png"}},
      {"plugin:dialog|open", R"({"multiple":true})", {}, "null", {}},
      {"plugin:dialog|open", R"({"directory":true})", {"/p"}, R"("/p")", {}},
      {"plugin:dialog|save", R"({"defaultPath":"/p/My Layout.zuvilayout","filters":[]})", {"/p/x.zuvilayout"},
       R"("/p/x.zuvilayout")", {}},
      {"plugin:dialog|save", "{}", {}, "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.body);
    // The allowed list keeps growing over the loop, so each row compares only the entries added
    // after this count.
    const std::size_t allowed_before = allowed_assets().size();
    std::optional<zuvi::CommandOutcome> answer;
    host::invoke_builtin(window_, shell::Invocation{c.command, c.body, false, {}}, services_,
                         [&answer](zuvi::CommandOutcome outcome) { answer = std::move(outcome); });
    // There must be no answer before the person picks, or the command would have replied without
    // waiting for the dialog.
    ASSERT_FALSE(answer);
    ASSERT_TRUE(window_.file_answer);
    window_.file_answer(c.picked);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->data, c.reply);
    const auto allowed = allowed_assets();
    EXPECT_EQ(std::vector<std::string>(allowed.begin() + static_cast<std::ptrdiff_t>(allowed_before), allowed.end()),
              c.allowed);
  }
  // The last row was a save, and the window keeps only the latest dialog.
  ASSERT_TRUE(window_.file_dialog);
  EXPECT_EQ(window_.file_dialog->mode, FileDialog::Mode::save);

  // This dialog is never answered; only the request that reached the window is examined.
  builtin("plugin:dialog|open", R"({"title":"Import","defaultPath":"/p/a.png","filters":[{"name":"Pictures","extensions":["png"]}]})");
  EXPECT_EQ(window_.file_dialog->mode, FileDialog::Mode::open);
  EXPECT_EQ(window_.file_dialog->title, "Import");
  EXPECT_EQ(window_.file_dialog->default_path, "/p/a.png");
  ASSERT_EQ(window_.file_dialog->filters.size(), 1u);
  EXPECT_EQ(window_.file_dialog->filters[0].name, "Pictures");
  EXPECT_EQ(window_.file_dialog->filters[0].extensions, std::vector<std::string>{"png"});
  // A default path holding a NUL would preselect another file than it names.
  builtin("plugin:dialog|save", R"({"defaultPath":"/p/a.png\u0000.txt"})");
  // The name is dropped as a whole rather than cut at the NUL, which would have left /p/a.png.
  EXPECT_FALSE(window_.file_dialog->default_path);
}

TEST_F(Builtins, ScriptedDialogAnswersStandInForThePersonAndAreRecorded) {
  // Answers are used up in order, one per dialog: the label for the message, the path for open,
  // and null for a save that the person cancels. A successful call shows here as "<ok: ...>"
  // around its reply.
  EXPECT_EQ(error_of("__test_dialog_answers", R"({"answers":["Delete","/p/picked.png",null]})"), "<ok: null>");
  EXPECT_EQ(text_of("plugin:dialog|message", R"({"title":"Delete Output","message":"m"})"), R"("Delete")");
  EXPECT_EQ(text_of("plugin:dialog|open", "{}"), R"("/p/picked.png")");
  EXPECT_EQ(text_of("plugin:dialog|save", R"({"title":"Export"})"), "null");
  // A scripted pick allows its file just as a real one does.
  EXPECT_EQ(allowed_assets(), std::vector<std::string>{"/p/picked.png"});
  // The scripted answers are given without the window being asked to show anything.
  EXPECT_TRUE(window_.calls.empty());
  // Each record holds the command and the arguments the page sent, without defaults filled in.
  const std::string shown = error_of("__test_dialogs_shown", "{}");
  EXPECT_NE(shown.find(R"({"command":"plugin:dialog|message","args":{"title":"Delete Output","message":"m"}})"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(R"({"command":"plugin:dialog|save","args":{"title":"Export"}})"), std::string::npos) << shown;
}

}  // namespace
}  // namespace zuvi::host
