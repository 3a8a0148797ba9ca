// The workflow documents the front end's tests read too: each one's native
// verdict, as the shared verdicts file states it, is what the save check
// answers for the document in its own folder. The front end's suite holds
// its side to the same file, so the two readings of the path rules cannot
// drift apart unnoticed.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.hpp"
#include "workflow_package/dependencies.hpp"
#include "workflow_package/drafts.hpp"
#include "support/source_tree.hpp"

namespace zuvi::workflow_package {
namespace {

namespace fs = std::filesystem;
using test::read_file;

const fs::path kFolder = test::source_dir() / "tests" / "fixtures" / "workflow-documents";

TEST(SharedWorkflowDocuments, EveryDocumentGetsItsNativeVerdict) {
  std::set<std::string> documents;
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    if (entry.path().extension() == ".zvw") documents.insert(entry.path().filename().string());
  }
  // A named copy: ranging over a temporary's items() would read freed memory.
  const nlohmann::json verdicts = nlohmann::json::parse(read_file(kFolder / "verdicts.json")).at("documents");
  std::set<std::string> judged;
  for (const auto& [file, verdict] : verdicts.items()) {
    SCOPED_TRACE(file);
    judged.insert(file);
    const auto checked = validate_workflow_dependencies(kFolder.string(), read_file(kFolder / file));
    const std::string expected = verdict.at("native").get<std::string>();
    EXPECT_EQ(checked ? std::string("accepted") : checked.error(), expected);
  }
  EXPECT_FALSE(documents.empty());
  EXPECT_EQ(judged, documents);
}

TEST(SharedWorkflowDocuments, TheNativeDraftIsTheDocumentANewDraftStartsWith) {
  const test::TempDir root;
  const fs::path document = root.path() / ".runtime" / "Trip" / "Trip.zvw";
  const auto made = ensure_workflow_draft(document.string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(read_file(document), read_file(kFolder / "native-draft.zvw"));
}

}  // namespace
}  // namespace zuvi::workflow_package
