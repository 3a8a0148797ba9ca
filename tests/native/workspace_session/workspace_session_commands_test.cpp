#include "workspace_session/workspace_session_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "support/another_user.hpp"
#include "support/file_privileges.hpp"
#include "support/held_writes.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::workspace_session {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using zuvi::test::HeldWrites;
using zuvi::test::read_file;
using zuvi::test::TempDir;
using zuvi::test::write_file;

std::string session_text(const std::string& marker) {
  return R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","activeWorkflowId":"workflow-)" + marker +
         R"(","workflows":[],"assets":[]})";
}

// Makes the next atomic writes fail right before the move, for one scope.
class FailBeforeMove {
 public:
  explicit FailBeforeMove(int error_number) { platform::set_replace_failure_before_move(error_number); }
  ~FailBeforeMove() { platform::set_replace_failure_before_move(0); }
  FailBeforeMove(const FailBeforeMove&) = delete;
  FailBeforeMove& operator=(const FailBeforeMove&) = delete;
};

TEST(WriteWorkspaceSession, StoresTheTextByteForByteInAFolderItCreates) {
  TempDir temp;
  const fs::path config = temp / "config" / "studio.zuvi.desktop";
  // Extra members, a dropped-looking workflow, non-ASCII text and spacing:
  // only kind and schema version are looked at, nothing is re-serialised.
  const std::string content =
      "{ \"kind\":\"zuvi-studio.workspace-session\", \"schemaVersion\":\"1.0\",\n"
      "  \"workflows\":[{\"id\":\"\"}], \"extra\":{\"title\":\"影片 ✓\"}, \"n\":1.50 }";

  ASSERT_TRUE(write_workspace_session(content, config).has_value());

  EXPECT_EQ(read_file(config / "workspace-session.json"), content);
  EXPECT_THAT(test::entries_of(config), ::testing::ElementsAre("workspace-session.json"));
}

TEST(WriteWorkspaceSession, AcceptsAMemberNamedTwiceByItsLastValue) {
  TempDir temp;
  const std::string content =
      R"({"kind":"zuvi.workflow","schemaVersion":2,"x":{"kind":"a"},"kind":"zuvi-studio.workspace-session",)"
      R"("schemaVersion":"1.0"})";
  ASSERT_TRUE(write_workspace_session(content, temp.path()).has_value());
  EXPECT_EQ(read_file(temp / "workspace-session.json"), content);
}

TEST(WriteWorkspaceSession, ReplacesTheEarlierSession) {
  TempDir temp;
  ASSERT_TRUE(write_workspace_session(session_text("1"), temp.path()).has_value());
  ASSERT_TRUE(write_workspace_session(session_text("2"), temp.path()).has_value());
  EXPECT_EQ(read_file(temp / "workspace-session.json"), session_text("2"));
  EXPECT_EQ(test::entries_of(temp.path()).size(), 1U);
}

struct RefusedCase {
  const char* name;
  std::string content;
  ::testing::Matcher<std::string> error;
};

class WriteWorkspaceSessionRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WriteWorkspaceSessionRefuses, AndKeepsThePreviousFile) {
  TempDir temp;
  write_file(temp / "workspace-session.json", session_text("old"));

  const auto written = write_workspace_session(GetParam().content, temp.path());

  ASSERT_FALSE(written.has_value());
  EXPECT_THAT(written.error(), GetParam().error);
  EXPECT_EQ(read_file(temp / "workspace-session.json"), session_text("old"));
  EXPECT_EQ(test::entries_of(temp.path()).size(), 1U);
}

const ::testing::Matcher<std::string> unsupported = ::testing::Eq("Unsupported workspace session format");

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteWorkspaceSessionRefuses,
    ::testing::Values(
        RefusedCase{"NotJson", "{\"kind\": nope}",
                    AllOf(StartsWith("Invalid workspace session: "), MatchesRegex(".* at line 1 column [0-9]+"))},
        RefusedCase{"TruncatedOnLineTwo", "{\"kind\":\"zuvi-studio.workspace-session\",\n\"schemaVersion\":",
                    AllOf(StartsWith("Invalid workspace session: "), EndsWith("at line 2 column 17"))},
        RefusedCase{"Empty", "", StartsWith("Invalid workspace session: ")},
        // The message says where the bad byte stands and never carries it.
        RefusedCase{"InvalidUtf8", "{\"kind\":\"\xff\"}",
                    AllOf(StartsWith("Invalid workspace session: "), EndsWith("at line 1 column 10"),
                          ::testing::Not(::testing::HasSubstr("\xff")))},
        RefusedCase{"AnArray", "[]", unsupported},
        RefusedCase{"AnotherKind", R"({"kind":"zuvi.workflow","schemaVersion":"1.0"})", unsupported},
        RefusedCase{"KindInOtherCase", R"({"kind":"Zuvi-Studio.Workspace-Session","schemaVersion":"1.0"})",
                    unsupported},
        RefusedCase{"SchemaVersionAsNumber", R"({"kind":"zuvi-studio.workspace-session","schemaVersion":1})",
                    unsupported},
        RefusedCase{"OtherSchemaVersion", R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.1"})",
                    unsupported},
        RefusedCase{"NoKind", R"({"schemaVersion":"1.0"})", unsupported},
        RefusedCase{"KindOnlyNested", R"({"schemaVersion":"1.0","x":{"kind":"zuvi-studio.workspace-session"}})",
                    unsupported},
        RefusedCase{"KindInsideAnArray", R"({"kind":["zuvi-studio.workspace-session"],"schemaVersion":"1.0"})",
                    unsupported},
        RefusedCase{"KindAsAnObject",
                    R"({"kind":{"kind":"zuvi-studio.workspace-session"},"schemaVersion":"1.0"})", unsupported},
        RefusedCase{"SchemaVersionNull", R"({"kind":"zuvi-studio.workspace-session","schemaVersion":null})",
                    unsupported},
        RefusedCase{"TopLevelString", R"("zuvi-studio.workspace-session")", unsupported},
        // A member named twice counts with its last value, as a parsed document holds it.
        RefusedCase{"KindRepeatedWithAnotherText",
                    R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","kind":"zuvi.workflow"})",
                    unsupported},
        RefusedCase{"TextAfterTheDocument", session_text("1") + " {}",
                    AllOf(StartsWith("Invalid workspace session: "), MatchesRegex(".* at line 1 column [0-9]+"))},
        // A NUL is a byte like any other: a session followed by one and then
        // garbage is not one JSON value.
        RefusedCase{"ANulAndGarbageAfterTheDocument", session_text("1") + std::string(1, '\0') + "garbage",
                    ::testing::Eq("Invalid workspace session: trailing characters at line 1 column " +
                                  std::to_string(session_text("1").size() + 1))},
        RefusedCase{"ANulInsideAText",
                    std::string(R"({"kind":"zuvi-studio.workspace-session)") + std::string(1, '\0') +
                        R"(","schemaVersion":"1.0"})",
                    AllOf(StartsWith("Invalid workspace session: control character"), EndsWith("at line 1 column 39"))},
        RefusedCase{"NestedAMillionDeep",
                    R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","x":)" + std::string(1000000, '[') +
                        std::string(1000000, ']') + "}",
                    ::testing::Eq("Invalid workspace session: recursion limit exceeded at line 1 column 195")}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A session with one workflow tab, around `graph` (JSON text).
std::string session_holding(const std::string& graph, const std::string& schema_version = "1.0") {
  return R"({"kind":"zuvi-studio.workspace-session","schemaVersion":")" + schema_version +
         R"(","activeWorkflowId":"workflow-a","workflows":[{"graph":)" + graph +
         R"(,"id":"workflow-a","path":"/home/ana/Trip.zvw","timeline":null,"title":"Trip"}],"assets":[]})";
}

const std::string kGraph =
    R"({"schemaVersion":"1.0","nodes":[{"id":"n1","definitionId":"image.generate"}],"edges":[]})";

struct StoredCase {
  const char* name;
  std::string stored;
  bool kept_aside;
  // When not 0, the stored file is extended to this size by a hole: its
  // blocks stay unallocated.
  std::uintmax_t sparse_size = 0;
};

// The entry at `path` itself, a link not followed.
struct stat entry_status(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The first `size` bytes of a file, without reading a large one whole.
std::string head_of(const fs::path& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string head(size, '\0');
  in.read(head.data(), static_cast<std::streamsize>(size));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

class WriteOverAStoredSession : public ::testing::TestWithParam<StoredCase> {};

// A session that the studio could not read opens the studio blank; the
// blank session written within seconds must not replace it for good. It is
// kept aside as a second name of the very same file, however large: no byte
// of it is copied, and the new session is a file of its own.
TEST_P(WriteOverAStoredSession, KeepsItAsideFirstOnlyWhenTheStudioCouldNotReadIt) {
  TempDir temp;
  const fs::path session = temp / "workspace-session.json";
  const fs::path aside = temp / "workspace-session.unreadable.json";
  write_file(session, GetParam().stored);
  if (GetParam().sparse_size != 0) fs::resize_file(session, GetParam().sparse_size);
  const struct stat stored = entry_status(session);

  ASSERT_TRUE(write_workspace_session(session_text("blank"), temp.path()).has_value());

  EXPECT_EQ(read_file(session), session_text("blank"));
  EXPECT_FALSE(same_file(entry_status(session), stored));
  if (GetParam().kept_aside) {
    EXPECT_THAT(test::entries_of(temp.path()),
                ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
    const struct stat kept = entry_status(aside);
    EXPECT_TRUE(same_file(kept, stored)) << "kept aside in a new file, inode " << kept.st_ino;
    EXPECT_EQ(kept.st_nlink, 1U);
    EXPECT_EQ(kept.st_size, stored.st_size);
    EXPECT_LE(kept.st_blocks, stored.st_blocks);
    EXPECT_EQ(head_of(aside, GetParam().stored.size()), GetParam().stored);
  } else {
    EXPECT_THAT(test::entries_of(temp.path()), ::testing::ElementsAre("workspace-session.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteOverAStoredSession,
    ::testing::Values(
        StoredCase{"ANulAndGarbageAfterIt", session_holding(kGraph) + std::string(1, '\0') + "garbage", true},
        StoredCase{"NotUtf8", session_holding("null") + "\xff", true},
        StoredCase{"NotJson", R"({"kind":"zuvi-studio.workspace-session",)", true},
        StoredCase{"ALaterSchemaVersion", session_holding(kGraph, "2.0"), true},
        StoredCase{"AnotherKind", R"({"kind":"zuvi.workflow","schemaVersion":"1.0","workflows":[]})", true},
        StoredCase{"WorkflowsNotAList",
                   R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","workflows":{"a":1}})", true},
        StoredCase{"AGraphWithoutNodes", session_holding(R"({"schemaVersion":"1.0","nodes":"x","edges":[]})"), true},
        StoredCase{"AGraphOfAnotherSchema", session_holding(R"({"schemaVersion":"2.0","nodes":[],"edges":[]})"),
                   true},
        StoredCase{"ANodeThatIsNoObject", session_holding(R"({"schemaVersion":"1.0","nodes":[7],"edges":[]})"), true},
        StoredCase{"ARecordWithoutTitle",
                   R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","workflows":[{"id":"w"}]})", true},
        StoredCase{"NestedPastTheBound",
                   R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","workflows":[],"x":)" +
                       std::string(200, '[') + std::string(200, ']') + "}",
                   true},
        StoredCase{"ARestorableGraph", session_holding(kGraph), false},
        StoredCase{"ARecordWithoutGraph", session_holding("null"), false},
        StoredCase{"AWholeWorkflowDocumentAsGraph",
                   session_holding(R"({"kind":"zuvi.workflow","schemaVersion":"1.0","graph":)" + kGraph + "}"), false},
        StoredCase{"OneBadRecordBesideAGoodOne",
                   R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","workflows":[{"id":""},)"
                   R"({"id":"w","title":"T"}]})",
                   false},
        StoredCase{"NoWorkflowRecordsAtAll", session_text("old"), false},
        // Read and judged, holes and all.
        StoredCase{"ANulAndAHoleWithinTheJudgedSize", std::string(1, '\0') + session_holding(kGraph), true,
                   std::uintmax_t{1} << 20},
        // Far past the judged size: kept aside unread, its hole never filled.
        StoredCase{"AGibibyteHoleAfterANul", std::string(1, '\0') + session_holding(kGraph), true,
                   std::uintmax_t{1} << 30}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(WriteWorkspaceSession, KeepsOneAsideCopyTheLatestAndNeverItsOwnWrites) {
  TempDir temp;
  const fs::path session = temp / "workspace-session.json";
  const fs::path aside = temp / "workspace-session.unreadable.json";
  const std::string later_build = session_holding(kGraph, "2.0");
  write_file(session, later_build);
  ASSERT_TRUE(write_workspace_session(session_text("1"), temp.path()).has_value());
  EXPECT_EQ(read_file(aside), later_build);

  // What this process wrote is its own state, even one the studio would not
  // restore: later writes replace it without a copy.
  const std::string unrestorable =
      R"({"kind":"zuvi-studio.workspace-session","schemaVersion":"1.0","workflows":[{"id":""}]})";
  ASSERT_TRUE(write_workspace_session(unrestorable, temp.path()).has_value());
  ASSERT_TRUE(write_workspace_session(session_text("2"), temp.path()).has_value());
  EXPECT_EQ(read_file(aside), later_build);

  // Another writer's damaged session replaces the copy kept before.
  const std::string damaged = session_holding(kGraph) + std::string(1, '\0');
  write_file(session, damaged);
  ASSERT_TRUE(write_workspace_session(session_text("3"), temp.path()).has_value());
  EXPECT_EQ(read_file(aside), damaged);
  EXPECT_EQ(read_file(session), session_text("3"));
  EXPECT_THAT(test::entries_of(temp.path()),
              ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
}

// The second name cannot replace what holds the aside name: the write stops
// with the unreadable session as it was, under its one name, and no
// temporary name is left beside it.
TEST(WriteWorkspaceSession, WritesNothingWhenTheUnreadableSessionCannotBeKeptAside) {
  TempDir temp;
  const fs::path session = temp / "workspace-session.json";
  const std::string later_build = session_holding(kGraph, "2.0");
  write_file(session, later_build);
  fs::create_directory(temp / "workspace-session.unreadable.json");
  const struct stat stored = entry_status(session);

  const auto written = write_workspace_session(session_text("1"), temp.path());

  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Failed to keep the unreadable workspace session aside: Is a directory (os error 21)");
  EXPECT_EQ(read_file(session), later_build);
  const struct stat after = entry_status(session);
  EXPECT_TRUE(same_file(after, stored));
  EXPECT_EQ(after.st_nlink, 1U);
  EXPECT_THAT(test::entries_of(temp.path()),
              ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
  EXPECT_TRUE(fs::is_empty(temp / "workspace-session.unreadable.json"));
}

// Kept aside, then the write itself fails: the unreadable session holds both
// names. The next write keeps it aside again (a name given to the file that
// already holds it) and leaves no third name behind.
TEST(WriteWorkspaceSession, KeepsASessionAsideOnceMoreAfterTheWriteFailed) {
  TempDir temp;
  const fs::path session = temp / "workspace-session.json";
  const fs::path aside = temp / "workspace-session.unreadable.json";
  const std::string damaged = session_holding(kGraph) + std::string(1, '\0');
  write_file(session, damaged);
  const struct stat stored = entry_status(session);
  {
    FailBeforeMove fail(EIO);
    const auto written = write_workspace_session(session_text("1"), temp.path());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Input/output error (os error 5)");
  }
  EXPECT_EQ(read_file(session), damaged);
  EXPECT_TRUE(same_file(entry_status(aside), stored));

  ASSERT_TRUE(write_workspace_session(session_text("2"), temp.path()).has_value());

  EXPECT_EQ(read_file(session), session_text("2"));
  const struct stat kept = entry_status(aside);
  EXPECT_TRUE(same_file(kept, stored));
  EXPECT_EQ(kept.st_nlink, 1U);
  EXPECT_EQ(read_file(aside), damaged);
  EXPECT_THAT(test::entries_of(temp.path()),
              ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
}

// Links planted in the config folder, at the session's name or at the aside
// name, never lead the studio to a file outside: it is not read, linked,
// changed or made. A link at the session's name is replaced by the write and
// holds nothing of the studio's to keep; a link at the aside name is replaced
// by the kept session.
struct PlantedCase {
  const char* name;
  const char* link_name;
  const char* link_to;  // inside the outside folder
  bool kept_aside;
};

class WriteBesidePlantedLinks : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(WriteBesidePlantedLinks, NeverReachesAFileOutside) {
  TempDir temp;
  const fs::path config = temp / "config";
  const fs::path outside = temp / "outside";
  const std::string unreadable = session_holding(kGraph, "2.0");
  write_file(outside / "theirs.json", unreadable);
  write_file(config / "workspace-session.json", unreadable);
  const struct stat stored = entry_status(config / "workspace-session.json");
  fs::remove(config / GetParam().link_name);
  fs::create_symlink(outside / GetParam().link_to, config / GetParam().link_name);
  const auto before = test::snapshot_below(outside);

  ASSERT_TRUE(write_workspace_session(session_text("blank"), config).has_value());

  EXPECT_EQ(test::snapshot_below(outside), before);
  EXPECT_EQ(entry_status(outside / "theirs.json").st_nlink, 1U);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(config / "workspace-session.json")));
  EXPECT_EQ(read_file(config / "workspace-session.json"), session_text("blank"));
  if (GetParam().kept_aside) {
    EXPECT_THAT(test::entries_of(config),
                ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
    EXPECT_TRUE(same_file(entry_status(config / "workspace-session.unreadable.json"), stored));
  } else {
    EXPECT_THAT(test::entries_of(config), ::testing::ElementsAre("workspace-session.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBesidePlantedLinks,
    ::testing::Values(PlantedCase{"AtTheSessionToAnUnreadableFile", "workspace-session.json", "theirs.json", false},
                      PlantedCase{"AtTheAsideNameToAFile", "workspace-session.unreadable.json", "theirs.json", true},
                      PlantedCase{"AtTheAsideNameToNothingYet", "workspace-session.unreadable.json", "nothing.json",
                                  true}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// Too large to judge: kept aside whole, copied without being read into memory.
TEST(WriteWorkspaceSession, KeepsASessionTooLargeToJudgeAsideUnread) {
  TempDir temp;
  const fs::path session = temp / "workspace-session.json";
  const std::string head = session_holding(kGraph);
  write_file(session, head);
  const std::uintmax_t size = (std::uintmax_t{64} << 20) + 1;
  fs::resize_file(session, size);

  ASSERT_TRUE(write_workspace_session(session_text("1"), temp.path()).has_value());

  EXPECT_EQ(read_file(session), session_text("1"));
  const fs::path aside = temp / "workspace-session.unreadable.json";
  ASSERT_EQ(fs::file_size(aside), size);
  EXPECT_EQ(read_file(aside).substr(0, head.size()), head);
}

TEST(WriteWorkspaceSession, AFailureBeforeTheMoveLeavesThePreviousFileAndNoTemporaryFile) {
  TempDir temp;
  write_file(temp / "workspace-session.json", session_text("old"));

  {
    FailBeforeMove fail(EIO);
    const auto written = write_workspace_session(session_text("new"), temp.path());
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Input/output error (os error 5)");
  }

  EXPECT_EQ(read_file(temp / "workspace-session.json"), session_text("old"));
  EXPECT_THAT(test::entries_of(temp.path()), ::testing::ElementsAre("workspace-session.json"));

  ASSERT_TRUE(write_workspace_session(session_text("new"), temp.path()).has_value());
  EXPECT_EQ(read_file(temp / "workspace-session.json"), session_text("new"));
}

TEST(WriteWorkspaceSession, ReportsTheSystemTextAloneWhenTheFolderCannotBeMade) {
  TempDir temp;
  write_file(temp / "not-a-folder", "x");

  const auto written = write_workspace_session(session_text("1"), temp / "not-a-folder" / "config");

  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Not a directory (os error 20)");
}

TEST(WriteWorkspaceSession, ReportsTheSystemTextAloneWhenAFolderHoldsTheName) {
  TempDir temp;
  fs::create_directory(temp / "workspace-session.json");
  write_file(temp / "workspace-session.json" / "keep", "k");

  const auto written = write_workspace_session(session_text("1"), temp.path());

  ASSERT_FALSE(written.has_value());
  EXPECT_THAT(written.error(), MatchesRegex(".* \\(os error [0-9]+\\)"));
  EXPECT_EQ(read_file(temp / "workspace-session.json" / "keep"), "k");
  EXPECT_EQ(test::entries_of(temp.path()).size(), 1U);
}

// Two instances of the application write the same session file at the same
// time: every write must land whole, whichever comes last.
TEST(WriteWorkspaceSession, ConcurrentWritersNeverLeaveAMixedOrFailedSession) {
  TempDir temp;
  const std::string big_a = session_text(std::string(100000, 'a'));
  const std::string big_b = session_text(std::string(80000, 'b'));
  std::vector<std::string> errors_a;
  std::vector<std::string> errors_b;

  auto writer = [&](const std::string& content, std::vector<std::string>& errors) {
    for (int i = 0; i < 100; ++i) {
      if (auto written = write_workspace_session(content, temp.path()); !written) errors.push_back(written.error());
    }
  };
  std::thread first(writer, std::cref(big_a), std::ref(errors_a));
  std::thread second(writer, std::cref(big_b), std::ref(errors_b));
  first.join();
  second.join();

  EXPECT_THAT(errors_a, ::testing::IsEmpty());
  EXPECT_THAT(errors_b, ::testing::IsEmpty());
  const std::string stored = read_file(temp / "workspace-session.json");
  EXPECT_TRUE(stored == big_a || stored == big_b) << "stored " << stored.size() << " bytes of neither session";
  EXPECT_THAT(test::entries_of(temp.path()), ::testing::ElementsAre("workspace-session.json"));
}

// The stored session under real permissions: the write and the reads run
// without the privileges that let root past them, as the studio runs for its
// user (the caller stays the studio's user). Each row holds the end state
// after a first write, then after a later one.
struct PermissionCase {
  const char* name;
  std::string stored;
  mode_t mode;
  bool another_users = false;          // the stored session belongs to another user
  bool sticky_folder = false;          // the config folder is that user's, mode 1777
  bool written_by_the_studio = false;  // by this process, before its mode changed
  int failure_before_move = 0;         // the first write fails with this, right before its move
  bool older_aside = true;             // a copy kept before holds the aside name
  // The process's umask, which gives a new file its mode where the stored
  // session was moved aside (its name then free): the complement of the
  // stored mode, so that the row ends the same on either road.
  mode_t umask = 077;
  // The first write's error, empty when it succeeds; a failure with another
  // user's session in a sticky folder repeats at the later write.
  std::string error = {};
  bool kept_aside = false;
  mode_t new_mode = 0600;
  // What the first read answers: the new session, else this error.
  std::string read_error = {};
};

void PrintTo(const PermissionCase& row, std::ostream* out) { *out << row.name; }

const std::string kKeepAsideRefused =
    "Failed to keep the unreadable workspace session aside: Operation not permitted (os error 1)";

class WriteUnderRealPermissions : public ::testing::TestWithParam<PermissionCase> {
 protected:
  void SetUp() override { previous_umask_ = ::umask(GetParam().umask); }
  void TearDown() override { ::umask(previous_umask_); }

  // Runs a write and a read of the session without file privileges.
  struct Run {
    CommandResult<void> written;
    CommandResult<std::optional<std::string>> read;
  };
  static Run write_and_read(const std::string& content, const fs::path& config) {
    Run run{std::unexpected(CommandError("not run")), std::unexpected(CommandError("not run"))};
    EXPECT_TRUE(test::run_without_file_privileges([&] {
      run.written = write_workspace_session(content, config);
      run.read = read_workspace_session(config);
    }));
    return run;
  }

 private:
  mode_t previous_umask_ = 0;
};

// A file the test made, opened for reading before its mode or owner changed:
// its bytes stay readable to the test without any privilege, whatever mode
// it has now (one of mode 000 is closed to its own owner). Held open, too, so
// that no new file can take its inode number once its names are gone.
platform::RegularFile hold_for_reading(const fs::path& path) {
  auto held = platform::open_regular_file(platform::current_folder, path, false);
  EXPECT_TRUE(held.has_value()) << path;
  return held ? std::move(*held) : platform::RegularFile{};
}

std::string content_of(const platform::RegularFile& held) {
  if (::lseek(held.fd.get(), 0, SEEK_SET) != 0) return "(unreadable: " + std::string(std::strerror(errno)) + ")";
  auto text = platform::read_open_file_up_to(held, 1 << 20);
  return text ? *text : "(unreadable: " + std::string(std::strerror(text.error())) + ")";
}

// The file at `path` as it was: same file, bytes, owner and mode, under
// `names` names. The bytes are read through the held descriptor, of the very
// file the name is checked to hold.
void expect_unchanged(const fs::path& path, const platform::RegularFile& before, const std::string& content,
                      nlink_t names = 1) {
  const struct stat now = entry_status(path);
  EXPECT_TRUE(same_file(now, before.info)) << path;
  EXPECT_EQ(now.st_uid, before.info.st_uid) << path;
  EXPECT_EQ(now.st_mode, before.info.st_mode) << path;
  EXPECT_EQ(now.st_nlink, names) << path;
  EXPECT_EQ(content_of(before), content) << path;
}

TEST_P(WriteUnderRealPermissions, KeepsTheUserSessionAndNeverLocksTheStudioOut) {
  const PermissionCase& row = GetParam();
  TempDir temp;
  const fs::path config = temp / "config";
  const fs::path session = config / "workspace-session.json";
  const fs::path aside = config / "workspace-session.unreadable.json";
  std::optional<test::AnotherUser> other;
  if (row.another_users || row.sticky_folder) {
    auto found = test::AnotherUser::for_files_below(temp.path());
    if (!found) GTEST_SKIP() << found.error();
    other.emplace(std::move(*found));
  }
  fs::create_directory(config);
  if (row.sticky_folder) {
    ASSERT_EQ(::chmod(config.c_str(), 01777), 0);
    ASSERT_TRUE(other->give(config));
  }
  if (row.written_by_the_studio) {
    ASSERT_TRUE(write_workspace_session(row.stored, config).has_value());
  } else {
    write_file(session, row.stored);
  }
  platform::RegularFile stored = hold_for_reading(session);
  ASSERT_TRUE(stored.fd);
  ASSERT_EQ(::chmod(session.c_str(), row.mode), 0);
  if (row.another_users) {
    ASSERT_TRUE(other->give(session));
  }
  stored.info = entry_status(session);
  const std::string older = session_holding(kGraph, "3.0");
  platform::RegularFile older_kept;
  if (row.older_aside) {
    write_file(aside, older);
    older_kept = hold_for_reading(aside);
    ASSERT_TRUE(older_kept.fd);
  }

  // The end state after a write that failed: the session as it was, under
  // its one name, and no temporary name beside it.
  const auto expect_stored_session_kept_in_place = [&] {
    // Where the system gave it a second name before the write failed (the
    // protected hard links off), that name is the one other.
    const bool second_name = !row.older_aside && fs::exists(fs::symlink_status(aside));
    expect_unchanged(session, stored, row.stored, second_name ? 2 : 1);
    if (row.older_aside) {
      expect_unchanged(aside, older_kept, older);
    } else if (second_name) {
      EXPECT_TRUE(same_file(entry_status(aside), stored.info));
    }
    if (row.older_aside || second_name) {
      EXPECT_THAT(test::entries_of(config),
                  ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
    } else {
      EXPECT_THAT(test::entries_of(config), ::testing::ElementsAre("workspace-session.json"));
    }
  };
  // The end state after a write of `content` that succeeded.
  const auto expect_written = [&](const std::string& content, bool kept) {
    const struct stat now = entry_status(session);
    EXPECT_FALSE(same_file(now, stored.info));
    EXPECT_EQ(read_file(session), content);
    EXPECT_EQ(now.st_uid, ::getuid());
    EXPECT_EQ(now.st_mode & 07777, row.new_mode);
    EXPECT_EQ(now.st_nlink, 1U);
    if (kept) {
      expect_unchanged(aside, stored, row.stored);
    } else if (row.older_aside) {
      expect_unchanged(aside, older_kept, older);
    }
    if (kept || row.older_aside) {
      EXPECT_THAT(test::entries_of(config),
                  ::testing::ElementsAre("workspace-session.json", "workspace-session.unreadable.json"));
    } else {
      EXPECT_THAT(test::entries_of(config), ::testing::ElementsAre("workspace-session.json"));
    }
  };

  Run first;
  {
    platform::set_replace_failure_before_move(row.failure_before_move);
    first = write_and_read(session_text("1"), config);
    platform::set_replace_failure_before_move(0);
  }
  if (row.error.empty()) {
    ASSERT_TRUE(first.written.has_value()) << first.written.error();
    expect_written(session_text("1"), row.kept_aside);
  } else {
    ASSERT_FALSE(first.written.has_value());
    EXPECT_EQ(first.written.error(), row.error);
    expect_stored_session_kept_in_place();
  }
  if (row.read_error.empty()) {
    ASSERT_TRUE(first.read.has_value()) << first.read.error();
    EXPECT_EQ(first.read->value_or("(none)"), row.error.empty() ? session_text("1") : row.stored);
  } else {
    ASSERT_FALSE(first.read.has_value());
    EXPECT_EQ(first.read.error(), row.read_error);
  }

  // A later write: the studio's own session is replaced without a copy, and
  // one the first write could not replace is kept aside now.
  const Run later = write_and_read(session_text("2"), config);
  if (row.sticky_folder) {
    ASSERT_FALSE(later.written.has_value());
    EXPECT_EQ(later.written.error(), kKeepAsideRefused);
    expect_stored_session_kept_in_place();
    return;
  }
  ASSERT_TRUE(later.written.has_value()) << later.written.error();
  ASSERT_TRUE(later.read.has_value()) << later.read.error();
  EXPECT_EQ(later.read->value_or("(none)"), session_text("2"));
  expect_written(session_text("2"), row.kept_aside || row.failure_before_move != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteUnderRealPermissions,
    ::testing::Values(
        // Kept aside by a second name, which needs no read access (the
        // file cannot be opened to judge it, nor to hold the lock); the new
        // file gets owner read and write whatever the old one had.
        PermissionCase{.name = "ALaterSchemaOfMode000", .stored = session_holding(kGraph, "2.0"), .mode = 0,
                       .kept_aside = true},
        PermissionCase{.name = "ALaterSchemaOfMode0200", .stored = session_holding(kGraph, "2.0"), .mode = 0200,
                       .kept_aside = true},
        // Here the protected hard links refuse the second name (EPERM), and
        // the session is moved aside by a rename; where they are off, the
        // second name is given. The end state is the same either way.
        PermissionCase{.name = "ALaterSchemaOfAnotherUser", .stored = session_holding(kGraph, "2.0"), .mode = 0600,
                       .another_users = true, .kept_aside = true},
        // The same with one the studio can read and judge, but not write:
        // without the rename every save failed, for good.
        PermissionCase{.name = "AReadableLaterSchemaOfAnotherUser", .stored = session_holding(kGraph, "2.0"),
                       .mode = 0644, .another_users = true, .umask = 022, .kept_aside = true, .new_mode = 0644},
        // Here moved aside, then moved back to its name when the write
        // fails; where the second name is given, it never leaves it.
        PermissionCase{.name = "ALaterSchemaOfAnotherUserWhenTheWriteFails",
                       .stored = session_holding(kGraph, "2.0"), .mode = 0600, .another_users = true,
                       .failure_before_move = EIO, .older_aside = false, .error = "Input/output error (os error 5)",
                       .read_error = "Failed to read workspace session: Permission denied (os error 13)"},
        // In a sticky folder that is neither the studio's nor holds its file,
        // the second name is refused before any name is made (on every
        // system: no temporary name could be moved or removed there again),
        // and the sticky bit refuses the rename: the write stops.
        PermissionCase{.name = "ALaterSchemaOfAnotherUserInAStickyFolder", .stored = session_holding(kGraph, "2.0"),
                       .mode = 0600, .another_users = true, .sticky_folder = true, .error = kKeepAsideRefused,
                       .read_error = "Failed to read workspace session: Permission denied (os error 13)"},
        // One that the protected hard links would let the studio link (it
        // may read and write it): its temporary name would stay for good.
        PermissionCase{.name = "AReadableLaterSchemaOfAnotherUserInAStickyFolder",
                       .stored = session_holding(kGraph, "2.0"), .mode = 0666, .another_users = true,
                       .sticky_folder = true, .error = kKeepAsideRefused},
        // Readable and restorable: replaced, group bits kept, owner write added.
        PermissionCase{.name = "ARestorableSessionOfMode0440", .stored = session_holding(kGraph), .mode = 0440,
                       .new_mode = 0640},
        // A session it may not open cannot be told from one it cannot read.
        PermissionCase{.name = "ARestorableSessionOfMode000", .stored = session_holding(kGraph), .mode = 0,
                       .kept_aside = true},
        // Its own write is its own state, whatever its mode became.
        PermissionCase{.name = "TheStudiosOwnSessionMadeMode000", .stored = session_text("studio"), .mode = 0,
                       .written_by_the_studio = true}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

TEST(ReadWorkspaceSession, AnswersNullWithoutAFileOrFolder) {
  TempDir temp;
  const auto in_empty_folder = read_workspace_session(temp.path());
  ASSERT_TRUE(in_empty_folder.has_value());
  EXPECT_FALSE(in_empty_folder->has_value());

  const auto without_folder = read_workspace_session(temp / "never-created");
  ASSERT_TRUE(without_folder.has_value());
  EXPECT_FALSE(without_folder->has_value());
}

TEST(ReadWorkspaceSession, AnswersTheTextUncheckedAndUnchanged) {
  TempDir temp;
  // A foreign, damaged document with a byte-order mark: the reader decides.
  const std::string stored = "\xEF\xBB\xBF{\"kind\":\"something else\", \"t\":\"\xE5\xBD\xB1\"";
  write_file(temp / "workspace-session.json", stored);

  const auto read = read_workspace_session(temp.path());
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, stored);
}

TEST(ReadWorkspaceSession, ReadsWhatTheWriterStored) {
  TempDir temp;
  ASSERT_TRUE(write_workspace_session(session_text("round"), temp.path()).has_value());
  const auto read = read_workspace_session(temp.path());
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, session_text("round"));
}

struct UnreadableCase {
  const char* name;
  void (*arrange)(const fs::path& session_path);
  ::testing::Matcher<std::string> error;
};

class ReadWorkspaceSessionFails : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(ReadWorkspaceSessionFails, WithItsPrefix) {
  TempDir temp;
  GetParam().arrange(temp / "workspace-session.json");
  const auto read = read_workspace_session(temp.path());
  ASSERT_FALSE(read.has_value());
  EXPECT_THAT(read.error(), AllOf(StartsWith("Failed to read workspace session: "), GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWorkspaceSessionFails,
    ::testing::Values(
        UnreadableCase{"InvalidUtf8", [](const fs::path& p) { write_file(p, "{\"kind\":\"\xC3\x28\"}"); },
                       EndsWith("invalid UTF-8 at byte 9")},
        UnreadableCase{"Surrogate", [](const fs::path& p) { write_file(p, "ok \xED\xA0\x80"); },
                       EndsWith("invalid UTF-8 at byte 3")},
        UnreadableCase{"CutShort", [](const fs::path& p) { write_file(p, "ok \xE5\xBD"); },
                       EndsWith("invalid UTF-8 at byte 3")},
        UnreadableCase{"AFolder", [](const fs::path& p) { fs::create_directory(p); },
                       EndsWith("Is a directory (os error 21)")},
        // Opening a FIFO must neither block nor read from it.
        UnreadableCase{"AFifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                       EndsWith("not a regular file")}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST(ReadWorkspaceSession, FailsWhenTheConfigPathIsAFile) {
  TempDir temp;
  write_file(temp / "config", "x");
  const auto read = read_workspace_session(temp / "config");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "Failed to read workspace session: Not a directory (os error 20)");
}

// The reloaded page's read, started while the dead page's last write is
// still on its way to the disk, answers what that write stores.
TEST(ReadWorkspaceSession, WaitsForTheWritesInFlightAndReadsWhatTheyStored) {
  TempDir temp;
  ASSERT_TRUE(write_workspace_session(session_text("older"), temp.path()).has_value());
  std::future<CommandResult<void>> writing;
  std::future<CommandResult<std::optional<std::string>>> reading;
  HeldWrites held(temp.path());
  writing = std::async(std::launch::async, [&] { return write_workspace_session(session_text("newer"), temp.path()); });
  ASSERT_TRUE(held.reached(1));

  reading = std::async(std::launch::async, [&] { return read_workspace_session(temp.path()); });
  // A read that does not wait answers the older text well within this.
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "the read did not wait for the write";
  held.let_go(0);
  ASSERT_TRUE(writing.get().has_value());
  const auto read = reading.get();
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ(**read, session_text("newer"));
}

// A write that outlasts the wait (a disk that stopped answering) holds the
// read only that long: it answers what the file holds and says so in the
// log. Only writes begun before the read are waited for: one begun while it
// waits does not hold it.
TEST(ReadWorkspaceSession, WaitsOnlyBoundedAndOnlyForTheWritesBegunBeforeIt) {
  TempDir temp;
  ASSERT_TRUE(write_workspace_session(session_text("older"), temp.path()).has_value());
  std::future<CommandResult<void>> first;
  std::future<CommandResult<void>> second;
  std::future<CommandResult<std::optional<std::string>>> reading;
  HeldWrites held(temp.path());
  first = std::async(std::launch::async, [&] { return write_workspace_session(session_text("first"), temp.path()); });
  ASSERT_TRUE(held.reached(1));

  {
    SCOPED_TRACE("a write that outlasts the wait");
    const auto bound = std::chrono::milliseconds(300);
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    reading = std::async(std::launch::async, [&] { return read_workspace_session(temp.path(), bound); });
    const bool answered = reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const auto waited = std::chrono::steady_clock::now() - started;
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered) << "the read waited past its bound";
    EXPECT_GE(waited, bound);
    const auto read = reading.get();
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ(**read, session_text("older"));
    EXPECT_THAT(log, ::testing::HasSubstr("an earlier write of it was still unfinished after 300 ms"));
  }
  {
    SCOPED_TRACE("a write begun while the read waits");
    reading = std::async(std::launch::async, [&] { return read_workspace_session(temp.path(), std::chrono::minutes(1)); });
    for (int tries = 0; tries < 2000 && session_reads_waiting() == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(session_reads_waiting(), 1U);
    second = std::async(std::launch::async, [&] { return write_workspace_session(session_text("second"), temp.path()); });
    ASSERT_TRUE(held.reached(2));
    held.let_go(0);
    ASSERT_TRUE(first.get().has_value());
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the read waited for a write begun after it";
    const auto read = reading.get();
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ(**read, session_text("first"));
    held.let_go(1);
    ASSERT_TRUE(second.get().has_value());
  }
}

}  // namespace
}  // namespace zuvi::workspace_session
