/*
 * Finds workflow documents by walking folders, then lists the files in the `outputs` folder beside
 * each document and joins them with what the workflow's metadata documents say. The join goes
 * through a map keyed by `normalize_path_text`, so both sides must pass their media path through
 * that function to meet. The collected entries are sorted and cut to the limit, and only what is
 * left is handed to the asset server's allow function. A folder or document that cannot be read
 * adds nothing and does not end the job.
 */
#include "local_media/local_outputs.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "outputs/metadata_document.hpp"
#include "outputs/metadata_lookup.hpp"
#include "outputs/output_folder.hpp"
#include "platform/files.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"
#include "projects/scoped_path.hpp"

namespace zuvi::local_media {

namespace {

using projects::display_text;

// What one metadata document adds to an output entry. `summarize_metadata` fills it by position,
// so the order of the fields counts: three share one type, and a swapped pair would still compile.
struct MetadataSummary {
  std::string metadata_path;
  std::optional<std::string> key;
  std::optional<std::string> thumbnail_path;
  std::optional<std::string> model_name;
};

// A name that is not valid UTF-8 is not skipped, even when it starts with a dot.
bool is_skipped_folder_name(std::string_view name) {
  if (!projects::is_valid_utf8(name)) return false;
  if (name == "inputs" || name == "outputs" || name == "node_modules") return true;
  return name.starts_with('.') && name != ".runtime";
}

// Links to folders count as folders, so the walk can meet the same folder twice or run in a
// circle; `find_workflow_files` stops that with its set of visited folders.
bool is_folder(const std::string& path, platform::EntryType type) {
  if (type == platform::EntryType::directory) return true;
  return type == platform::EntryType::symlink && platform::is_directory(path);
}

// Null and blank text both become none, so a member holding only spaces is left out of the reply
// instead of being sent empty.
std::optional<std::string> trimmed_text(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view trimmed = projects::trim_text(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The thumbnail a document names, when it is a file inside the workflow
// folder. A document may come with a workflow from elsewhere: what it names
// is made readable to the page, so it never reaches past its own workflow.
std::optional<std::string> thumbnail_of(const projects::WorkflowFileRoots& roots, const outputs::Json& target,
                                        std::string_view workflow_folder) {
  const auto recorded = trimmed_text(outputs::string_member(target, {"localFrames", "thumbnailPath"}));
  if (!recorded) return std::nullopt;
  auto resolved = outputs::resolve_metadata_media_path(roots, *recorded);
  if (!resolved || !platform::is_regular_file(*resolved)) return std::nullopt;
  // `list_local_outputs` passes this path to `allow`, so this check must stay ahead of the return.
  // A thumbnail that fails it is dropped alone; the rest of the document's summary is still used.
  if (!projects::ensure_inside_project_root(workflow_folder, *resolved)) return std::nullopt;
  return display_text(*resolved);
}

// What the workflow's metadata documents say, by the normalised path of the
// media each describes; of two documents for one file, the later listed wins.
std::map<std::string, MetadataSummary> summarize_metadata(const projects::WorkflowFileRoots& roots,
                                                          const std::string& workflow_folder) {
  std::map<std::string, MetadataSummary> summary;
  const std::string folder = outputs::metadata_folder_of(workflow_folder);
  auto directory = platform::Directory::open(folder);
  // Without a readable metadata folder the map stays empty, and the outputs are listed without
  // key, model name or thumbnail.
  if (!directory) return summary;
  for (const platform::DirectoryEntry& entry : directory->read_all().entries) {
    if (!projects::has_extension(entry.name, "json")) continue;
    const std::string path = projects::join_path(folder, entry.name);
    const auto text = outputs::read_metadata_document_text(path);
    if (!text) continue;
    const auto document = outputs::read_metadata_document(*text, workflow_folder, outputs::MediaPathDirection::to_absolute);
    if (!document) continue;
    const outputs::Json& target = outputs::metadata_target(*document);
    const std::string* local_path = outputs::string_member(target, {"localPath"});
    if (local_path == nullptr) continue;
    const auto media = outputs::resolve_metadata_media_path(roots, *local_path);
    if (!media) continue;
    // The key is built as in the lookup of `collect_workflow_local_outputs`; changing one side
    // alone would silently lose the metadata.
    summary[normalize_path_text(*media)] = MetadataSummary{
        display_text(path),
        trimmed_text(outputs::string_member(target, {"remote", "key"})),
        thumbnail_of(roots, target, workflow_folder),
        trimmed_text(outputs::string_member(target, {"modelName"})),
    };
  }
  return summary;
}

// Fractions of a millisecond are cut off: 12 s and 345,678,901 ns give 12,345. A missing time or
// one before 1970 gives 0, which sorts behind every later time.
std::uint64_t milliseconds_since_epoch(const std::optional<std::timespec>& time) {
  if (!time || time->tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(time->tv_sec) * 1000 + static_cast<std::uint64_t>(time->tv_nsec) / 1'000'000;
}

// Appends the outputs of one workflow document, with their metadata.
void collect_workflow_local_outputs(const projects::WorkflowFileRoots& roots, std::string_view document,
                                    std::vector<LocalOutputEntry>& list) {
  const auto workflow_folder = projects::parent_path(document);
  if (!workflow_folder) return;
  std::vector<outputs::OutputFolderEntry> files;
  if (!outputs::list_output_folder(projects::join_path(*workflow_folder, "outputs"), files)) return;
  // Leaves before the metadata documents are read, as there would be nothing to join them to.
  if (files.empty()) return;
  const auto summary = summarize_metadata(roots, *workflow_folder);

  const auto document_name = projects::final_name(document);
  const std::string_view stem = document_name ? projects::name_stem(*document_name) : std::string_view();
  const std::string workflow_path = display_text(document);
  // A stem that is not valid UTF-8 gives an empty name, while the path above is still shown
  // through `display_text`.
  const std::string workflow_name = projects::is_valid_utf8(stem) ? std::string(stem) : std::string();
  for (outputs::OutputFolderEntry& file : files) {
    LocalOutputEntry entry;
    entry.modified_at_ms = milliseconds_since_epoch(file.modified);
    // The lookup has to come before the path is moved out of `file` below.
    if (const auto found = summary.find(normalize_path_text(file.file.path)); found != summary.end()) {
      entry.key = found->second.key;
      entry.thumbnail_path = found->second.thumbnail_path;
      entry.model_name = found->second.model_name;
      entry.metadata_path = found->second.metadata_path;
    }
    entry.path = std::move(file.file.path);
    entry.name = std::move(file.file.name);
    entry.kind = std::move(file.file.kind);
    entry.size_bytes = file.file.size_bytes;
    entry.workflow_path = workflow_path;
    entry.workflow_name = workflow_name;
    list.push_back(std::move(entry));
  }
}

// Largest `modifiedAtMs` first; equal times keep their order.
void sort_local_outputs_newest_first(std::vector<LocalOutputEntry>& list) {
  std::stable_sort(list.begin(), list.end(), [](const LocalOutputEntry& a, const LocalOutputEntry& b) {
    return a.modified_at_ms > b.modified_at_ms;
  });
}

}  // namespace

void write_json(core::JsonWriter& out, const LocalOutputEntry& value) {
  out.begin_object()
      .member("path", value.path)
      .member("name", value.name)
      .member("kind", value.kind)
      .member("sizeBytes", value.size_bytes)
      .member("modifiedAtMs", value.modified_at_ms)
      .member("workflowPath", value.workflow_path)
      .member("workflowName", value.workflow_name)
      .member_if_present("key", value.key)
      .member_if_present("thumbnailPath", value.thumbnail_path)
      .member_if_present("modelName", value.model_name)
      .member_if_present("metadataPath", value.metadata_path)
      .end_object();
}

// Works on the text alone: links are not resolved and ".." is kept. `separate` tells whether a '/'
// goes before the next name; it starts true for an absolute path, so "/w//a/./b" becomes "/w/a/b",
// while "./a/b" becomes "a/b" without a leading slash.
std::string normalize_path_text(std::string_view path) {
  const std::string shown = display_text(path);
  std::string out;
  out.reserve(shown.size());
  bool separate = projects::is_absolute_path(shown);
  for (const std::string_view name : projects::path_names(shown)) {
    if (name == ".") continue;
    if (separate) out.push_back('/');
    out.append(name);
    separate = true;
  }
  // A root path has no names to append and would otherwise come out empty.
  if (out.empty() && projects::is_absolute_path(shown)) out.push_back('/');
  return out;
}

std::vector<std::string> find_workflow_files(std::string_view root) {
  std::vector<std::string> found;
  // Folders still to be read, with their depth below the root, which itself has depth 0. The last
  // one pushed is read first.
  std::vector<std::pair<std::string, int>> stack = {{std::string(root), 0}};
  std::set<std::pair<dev_t, ino_t>> visited;
  while (!stack.empty()) {
    auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    const auto identity = platform::status(folder);
    // Device and inode name the folder itself, whatever path led to it. This also ends loops made
    // by links.
    if (!identity || !visited.emplace(identity->st_dev, identity->st_ino).second) continue;
    auto directory = platform::Directory::open(folder);
    if (!directory) continue;
    const std::vector<platform::DirectoryEntry> entries = directory->read_all().entries;

    bool is_workflow = false;
    for (const platform::DirectoryEntry& entry : entries) {
      if (!projects::has_extension(entry.name, "zvw")) continue;
      const std::string document = projects::join_path(folder, entry.name);
      // A folder whose name ends in the document extension is no document; the search goes on to
      // the next entry.
      if (!platform::is_regular_file(document)) continue;
      // Only the first document counts; without an `outputs` folder beside
      // it the folder is walked like any other.
      if (platform::is_directory(projects::join_path(folder, "outputs"))) {
        found.push_back(document);
        is_workflow = true;
      }
      break;
    }
    // A folder at depth 4 is still read and can be a workflow, but its children are not pushed:
    // with root `r`, `r/a/b/c/d` is looked at and `r/a/b/c/d/e` is not.
    if (is_workflow || depth >= kMaxWorkflowDepth) continue;
    for (const platform::DirectoryEntry& entry : entries) {
      if (is_skipped_folder_name(entry.name)) continue;
      std::string child = projects::join_path(folder, entry.name);
      if (is_folder(child, entry.type)) stack.emplace_back(std::move(child), depth + 1);
    }
  }
  return found;
}

std::vector<LocalOutputEntry> list_local_outputs(const projects::WorkflowFileRoots& roots, std::string_view root,
                                                 std::optional<std::string_view> workflow_path,
                                                 const AllowAssetFile& allow) {
  std::vector<std::string> documents = find_workflow_files(root);
  if (workflow_path) {
    // A path the resolver refuses is ignored, and the workflows under the root are still listed.
    if (auto resolved = projects::resolve_workflow_path(*workflow_path)) {
      const std::string wanted = normalize_path_text(*resolved);
      // Without this comparison a workflow that the walk already found would have its outputs
      // listed twice.
      const bool known = std::any_of(documents.begin(), documents.end(),
                                     [&](const std::string& document) { return normalize_path_text(document) == wanted; });
      if (!known) documents.push_back(std::move(*resolved));
    }
  }

  std::vector<LocalOutputEntry> list;
  for (const std::string& document : documents) collect_workflow_local_outputs(roots, document, list);
  sort_local_outputs_newest_first(list);
  // Cut after the sort, so the oldest entries go, and before the loop below, so files left out of
  // the list are not allowed through it.
  if (list.size() > kMaxLocalOutputs) list.resize(kMaxLocalOutputs);
  // A refusal is ignored: the entry stays in the list and the other files still get their turn.
  for (const LocalOutputEntry& entry : list) {
    (void)allow(entry.path);
    if (entry.thumbnail_path) (void)allow(*entry.thumbnail_path);
  }
  return list;
}

}  // namespace zuvi::local_media
