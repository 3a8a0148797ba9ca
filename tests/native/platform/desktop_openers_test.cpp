/*
 * Checks what a shell command does at the edge of the desktop: handing a URL or file to an opener,
 * and writing a text file at a path from the page. Most tests send a JSON command through the
 * dispatcher by way of `run` and compare its whole answer text, then look at the recorder or the
 * temporary folder to see that a refusal had no side effect. The last test calls the platform
 * functions directly. The failure injected into file replacement is global state, so a test that
 * sets it must clear it before its next ordinary write.
 */
#include "platform/desktop_openers.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "platform/openers.hpp"
#include "support/opener_recorder.hpp"
#include "support/temp_dir.hpp"
#include "shell/dispatch_fixture.hpp"

namespace zuvi::platform {
namespace {

namespace fs = std::filesystem;

// The recorder stands in for the desktop, so openings are read back as text entries, and each test
// gets a fresh temporary folder.
class Openers : public test::DispatchFixture {
 protected:
  // Clears the injected failure even when a test ends early, since it would otherwise outlive the
  // fixture and break writes in later tests.
  ~Openers() override { platform::set_replace_failure_before_move(0); }

  // Runs the command with its arguments; answers "ok" or the error text.
  std::string run(const std::string& command, const nlohmann::json& arguments) {
    auto outcome = call(command, arguments.dump());
    if (!outcome) return outcome.error();
    // A success must carry JSON null. Other data fails the test here, but the expectation does not
    // stop it, so the caller still gets "ok".
    EXPECT_EQ(outcome->data, "null");
    return "ok";
  }

  // Entries read "open <target>" or "reveal <target>", in the order of the calls.
  test::OpenerRecorder recorder_;
  test::TempDir dir_;
};

TEST_F(Openers, OpenExternalUrlChecksAndHandsOnTheTrimmedUrl) {
  // The prefix is 20 bytes long, so the whole URL is exactly 4096 bytes, the longest accepted; one
  // more byte is refused.
  const std::string at_limit = "https://example.com/" + std::string(4096 - 20, 'a');
  const std::string over_limit = at_limit + "a";
  // Starts at 10 bytes and grows by 3 until it reaches 4201 bytes, which is only 1407 characters.
  // Its refusal shows that the limit counts bytes.
  std::string wide = "https://x/";
  while (wide.size() < 4200) wide += "\xE4\xB8\xAD";  // 3-byte characters: under 4096 characters, over 4096 bytes
  struct Case {
    std::string url;
    std::string answer;
    std::string handed_on;  // empty when nothing may be opened
  };
  // Trimming comes first and takes Unicode spaces too (U+3000, U+00A0), so 5000 spaces count as a
  // missing URL and not as one too long. Inside the URL a space or U+00A0 stays, while control
  // characters (tab, newline, U+0085, DEL) are refused. The scheme matches in either case and
  // needs both slashes, but no host has to follow.
  const std::vector<Case> cases = {
      {"  HTTPS://Example.com/a  ", "ok", "HTTPS://Example.com/a"},
      {"\t\r\nhttp://x.test/p?q=1#f\n", "ok", "http://x.test/p?q=1#f"},
      {"\xE3\x80\x80https://x.test\xC2\xA0", "ok", "https://x.test"},
      {"http://", "ok", "http://"},
      {"https://x.test/a\xC2\xA0" "b", "ok", "https://x.test/a\xC2\xA0" "b"},
      {"https://x.test/with space", "ok", "https://x.test/with space"},
      {at_limit, "ok", at_limit},
      {"", "URL is required.", ""},
      {" \t\n ", "URL is required.", ""},
      {std::string(5000, ' '), "URL is required.", ""},
      {over_limit, "URL is not valid.", ""},
      {wide, "URL is not valid.", ""},
      {"https://x.test/a\tb", "URL is not valid.", ""},
      {"https://x.test/a\nb", "URL is not valid.", ""},
      {"https://x.test/a\xC2\x85" "b", "URL is not valid.", ""},
      {"https://x.test/a\x7F", "URL is not valid.", ""},
      {"ftp://x", "Only http and https URLs can be opened.", ""},
      {"mailto:a@b.c", "Only http and https URLs can be opened.", ""},
      {"file:///etc/passwd", "Only http and https URLs can be opened.", ""},
      {"http:/x", "Only http and https URLs can be opened.", ""},
      {"javascript:alert(1)", "Only http and https URLs can be opened.", ""},
  };
  for (const Case& c : cases) {
    // Some URLs run to thousands of bytes, so the trace shows just the start.
    SCOPED_TRACE(c.url.substr(0, 60));
    // The recorder keeps its entries across the loop, so each case is judged by how many it adds.
    const auto before = recorder_.entries().size();
    EXPECT_EQ(run("open_external_url", {{"url", c.url}}), c.answer);
    const auto entries = recorder_.entries();
    if (c.handed_on.empty()) {
      EXPECT_EQ(entries.size(), before);
    } else {
      // Fatal, because the next line reads the last entry, which must exist and belong to this
      // case.
      ASSERT_EQ(entries.size(), before + 1);
      EXPECT_EQ(entries.back(), "open " + c.handed_on);
    }
  }
}

TEST_F(Openers, WriteTextFileRefusesPathsThatNameNoFile) {
  const std::string folder = dir_.path().string();
  // The answers show an order: blank, then not absolute, then without a file name. Drive-letter
  // paths are plain relative names here. A path ending in ".." names a folder, whatever stands
  // before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "File path is empty."},
      {" \t ", "File path is empty."},
      {"relative.txt", "File path must be absolute."},
      {"./a.txt", "File path must be absolute."},
      {"C:\\layouts\\a.zuvilayout", "File path must be absolute."},
      {"C:a.txt", "File path must be absolute."},
      {"/", "File path must include a file name."},
      {"//", "File path must include a file name."},
      {"/.", "File path must include a file name."},
      {folder + "/sub/..", "File path must include a file name."},
      {folder + "/sub/../", "File path must include a file name."},
  };
  for (const auto& [path, answer] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run("write_text_file", {{"path", path}, {"content", "x"}}), answer);
  }
  // Two cases have "sub" as a parent, so it would exist if folders were made before the file name
  // was checked.
  EXPECT_FALSE(fs::exists(dir_ / "sub"));
}

TEST_F(Openers, WriteTextFileCreatesParentsAndReplacesWholeContent) {
  const fs::path target = dir_ / "deep" / "er" / "layout.zuvilayout";
  // CRLF line ends and a multi-byte character must reach the disk byte for byte.
  const std::string content = "{\r\n  \"kind\": \"zuvi-studio.layout\", \"t\": \"\xE4\xB8\xAD\"\r\n}";
  // The path is trimmed like a URL, and neither "deep" nor "er" exists yet.
  EXPECT_EQ(run("write_text_file", {{"path", "  " + target.string() + "\n"}, {"content", content}}), "ok");
  EXPECT_EQ(test::read_file(target), content);

  // Shorter than the first content, so a write over the old bytes without truncation would leave a
  // tail.
  EXPECT_EQ(run("write_text_file", {{"path", target.string()}, {"content", "short"}}), "ok");
  EXPECT_EQ(test::read_file(target), "short");
  // Empty content is a valid write that leaves a file of zero bytes, neither an error nor a
  // deletion.
  EXPECT_EQ(run("write_text_file", {{"path", target.string()}, {"content", ""}}), "ok");
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);

  // A trailing separator or "." still names the last component.
  EXPECT_EQ(run("write_text_file", {{"path", (dir_ / "named.txt").string() + "/."}, {"content", "n"}}), "ok");
  EXPECT_EQ(test::read_file(dir_ / "named.txt"), "n");
  // Nothing but the files themselves is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"layout.zuvilayout"});
}

TEST_F(Openers, WriteTextFileFailuresNameThePathAndTheSystemError) {
  fs::create_directories(dir_ / "folder");
  test::write_file(dir_ / "plain", "p");
  const std::string folder_path = (dir_ / "folder").string();
  EXPECT_EQ(run("write_text_file", {{"path", folder_path}, {"content", "x"}}),
            "Failed to write '" + folder_path + "': Is a directory (os error 21)");
  // The message repeats the path as it was given, trailing slash included.
  EXPECT_EQ(run("write_text_file", {{"path", folder_path + "/"}, {"content", "x"}}),
            "Failed to write '" + folder_path + "/': Is a directory (os error 21)");
  // The parent cannot be made because "plain" is a file, so the message says "create" and names
  // the parent instead of the target.
  EXPECT_EQ(run("write_text_file", {{"path", (dir_ / "plain" / "sub" / "a.txt").string()}, {"content", "x"}}),
            "Failed to create '" + (dir_ / "plain" / "sub").string() + "': Not a directory (os error 20)");
  EXPECT_EQ(test::read_file(dir_ / "plain"), "p");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(Openers, WriteTextFileNeverReplacesASpecialFile) {
  // Opening a FIFO for writing normally blocks until a reader comes, so a command that opened this
  // one could hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir_ / "fifo", dir_ / "fifo-link");
  fs::create_symlink("/dev/null", dir_ / "device-link");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "socket").string();
  // Strictly less, to leave room for the terminating zero: `copy` adds none, and the zeroed struct
  // supplies it.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  // Binding is what creates the socket's entry in the folder; closing the descriptor later does
  // not remove it.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  for (const std::string name : {"fifo", "socket"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(run("write_text_file", {{"path", path}, {"content", "x"}}),
              "Failed to write '" + path + "': Invalid argument (os error 22)");
  }
  // A link the user chose is written through only to a file: one that leads
  // to a FIFO or a device is refused, and what it leads to is never opened.
  for (const std::string name : {"fifo-link", "device-link"}) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(run("write_text_file", {{"path", path}, {"content", "x"}}),
              "Failed to write '" + path + "': Invalid argument (os error 22)");
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
  }
  ::close(listener);
  struct stat info {};
  // `lstat` looks at the entry itself, so a regular file moved over the FIFO would show.
  ASSERT_EQ(::lstat((dir_ / "fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(::lstat((dir_ / "socket").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(test::entries_of(dir_.path()), (std::vector<std::string>{"device-link", "fifo", "fifo-link", "socket"}));
}

TEST_F(Openers, WriteTextFileThatFailsLeavesThePreviousFileWhole) {
  const fs::path target = dir_ / "layout.json";
  test::write_file(target, "previous layout");
  ::chmod(target.c_str(), 0640);
  // From here each replacement fails with EIO until the value is set back to 0.
  platform::set_replace_failure_before_move(EIO);
  EXPECT_EQ(run("write_text_file", {{"path", target.string()}, {"content", "new layout that never lands"}}),
            "Failed to write '" + target.string() + "': Input/output error (os error 5)");
  platform::set_replace_failure_before_move(0);
  EXPECT_EQ(test::read_file(target), "previous layout");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file may stay behind";

  // A successful write keeps the file's mode.
  EXPECT_EQ(run("write_text_file", {{"path", target.string()}, {"content", "new"}}), "ok");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions, which must still be the 0640 set
  // before the write.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(test::read_file(target), "new");
}

// Text outputs are written into a workflow this way, where a link under the
// name can only have been planted: it is replaced, never written through.
TEST_F(Openers, WriteTextFileReplacesALinkInAWorkflowAndLeavesWhatItLedTo) {
  // These entries make "Trip" a workflow, which is why the link under its outputs is treated
  // differently from the one in the next test.
  test::write_file(dir_ / "Trip" / "Trip.zvw", "{}");
  fs::create_directories(dir_ / "Trip" / "inputs");
  test::write_file(dir_ / "real" / "target.txt", "old");
  const fs::path link = dir_ / "Trip" / "outputs" / "link.txt";
  fs::create_directories(link.parent_path());
  fs::create_symlink(dir_ / "real" / "target.txt", link);
  EXPECT_EQ(run("write_text_file", {{"path", link.string()}, {"content", "not through the link"}}), "ok");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test::read_file(link), "not through the link");
  EXPECT_EQ(test::read_file(dir_ / "real" / "target.txt"), "old");
}

// A layout exported over a file the user keeps as a link (to a synced
// folder, say) goes to that file and the link stays, as a Save dialog's
// path is resolved through its links; the file is still replaced whole, by
// a staged file beside it. Links that lead to no file are refused.
TEST_F(Openers, WriteTextFileWritesThroughALinkTheUserKeeps) {
  test::write_file(dir_ / "synced" / "layout.json", "old layout");
  ::chmod((dir_ / "synced" / "layout.json").c_str(), 0640);
  fs::create_directories(dir_ / "exports");
  fs::create_symlink(dir_ / "synced" / "layout.json", dir_ / "exports" / "layout.json");
  // A relative link to that link: resolved through both.
  fs::create_symlink("layout.json", dir_ / "exports" / "again.json");
  EXPECT_EQ(run("write_text_file", {{"path", (dir_ / "exports" / "layout.json").string()}, {"content", "new"}}), "ok");
  // Goes from again.json to exports/layout.json and on to synced/layout.json, so "newer" must land
  // in the same file as "new" did.
  EXPECT_EQ(run("write_text_file", {{"path", (dir_ / "exports" / "again.json").string()}, {"content", "newer"}}), "ok");
  EXPECT_EQ(fs::read_symlink(dir_ / "exports" / "layout.json"), dir_ / "synced" / "layout.json");
  EXPECT_EQ(fs::read_symlink(dir_ / "exports" / "again.json"), "layout.json");
  EXPECT_EQ(test::read_file(dir_ / "synced" / "layout.json"), "newer");
  EXPECT_EQ(fs::status(dir_ / "synced" / "layout.json").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(test::entries_of(dir_ / "synced"), std::vector<std::string>{"layout.json"});

  // A write that fails on the way leaves the linked file whole.
  platform::set_replace_failure_before_move(EIO);
  // The error names the link the caller gave, not the file it leads to.
  EXPECT_EQ(run("write_text_file", {{"path", (dir_ / "exports" / "layout.json").string()}, {"content", "lost"}}),
            "Failed to write '" + (dir_ / "exports" / "layout.json").string() + "': Input/output error (os error 5)");
  platform::set_replace_failure_before_move(0);
  EXPECT_EQ(test::read_file(dir_ / "synced" / "layout.json"), "newer");
  EXPECT_EQ(test::entries_of(dir_ / "synced"), std::vector<std::string>{"layout.json"});

  fs::create_directories(dir_ / "a folder");
  fs::create_symlink(dir_ / "nothing", dir_ / "exports" / "dangling.json");
  fs::create_symlink(dir_ / "a folder", dir_ / "exports" / "folder.json");
  // A link to itself can never be resolved, which gives ELOOP (40).
  fs::create_symlink(dir_ / "exports" / "loop.json", dir_ / "exports" / "loop.json");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"dangling.json", "No such file or directory (os error 2)"},
      {"folder.json", "Is a directory (os error 21)"},
      {"loop.json", "Too many levels of symbolic links (os error 40)"},
  };
  for (const auto& [name, error] : refused) {
    SCOPED_TRACE(name);
    const std::string path = (dir_ / "exports" / name).string();
    EXPECT_EQ(run("write_text_file", {{"path", path}, {"content", "x"}}), "Failed to write '" + path + "': " + error);
    EXPECT_TRUE(fs::is_symlink(dir_ / "exports" / name));
  }
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a folder"));
}

TEST_F(Openers, RevealAndOpenHandTheCanonicalFileOnAsAUri) {
  test::write_file(dir_ / "media files" / "clip #1.mp4", "v");
  fs::create_symlink(dir_ / "media files" / "clip #1.mp4", dir_ / "shortcut.mp4");
  // The space becomes %20 and "#" becomes %23. The temporary folder's path is put in unencoded, so
  // it must hold no character that needs encoding.
  const std::string target_uri = "file://" + dir_.path().string() + "/media%20files/clip%20%231.mp4";

  ASSERT_TRUE(reveal_in_explorer(dir_ / "shortcut.mp4"));
  // "gone" does not exist, so the path cannot be resolved and its ".." has to survive into the
  // URI.
  ASSERT_TRUE(reveal_in_explorer(dir_ / "gone" / ".." / "missing.mp4"));
  ASSERT_TRUE(open_with_default_application(dir_ / "shortcut.mp4"));
  const std::vector<std::string> expected = {
      "reveal " + target_uri,
      // A path that cannot be resolved is passed on as given.
      "reveal file://" + dir_.path().string() + "/gone/../missing.mp4",
      "open " + target_uri,
  };
  // Comparing the whole list also fixes the order and rules out extra openings.
  EXPECT_EQ(recorder_.entries(), expected);
}

}  // namespace
}  // namespace zuvi::platform
