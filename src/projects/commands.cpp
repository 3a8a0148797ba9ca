/*
 * Adapts the project operations to the command table: a body calls its operation in the enclosing
 * namespace and turns the result into a command outcome. Revealing an item, reading the tree and
 * importing go through `run_blocking`; the other operations are called directly. The readers at
 * the top turn the JSON list of files into the structs that an import takes, while a raw-body
 * import builds a list of one and joins the same path.
 */
#include "projects/commands.hpp"

#include "core/json_struct.hpp"

namespace zuvi::projects {

namespace {

namespace jr = core::json_read;
using jr::Json;
using jr::Read;

// `index` is the position of the field in `kImportFileShape`, so the order of the cases and of
// that list must change together; the default case is the third field, `bytes`.
Read<void> set_import_file(ProjectImportFileInput& out, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return jr::assign(out.name, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.source_path, [&] { return jr::read_text(v); });
    default: return jr::assign(out.bytes, [&] { return jr::read_bytes(v); });
  }
}

constexpr jr::StructShape<ProjectImportFileInput, 3> kImportFileShape{
    "struct ProjectImportFileInput",
    "struct ProjectImportFileInput with 3 elements",
    {{{"name", true}, {"sourcePath", false}, {"bytes", false}}},
    &set_import_file};

}  // namespace

Read<ProjectImportFileInput> read_project_import_file_input(const Json& value) {
  return jr::read_struct(value, kImportFileShape);
}

Read<std::vector<ProjectImportFileInput>> deserialize_project_import_files(const Json& value) {
  return jr::read_list<ProjectImportFileInput>(value, read_project_import_file_input);
}

namespace commands {

CommandOutcome copy_project_items(CommandRun&, const WorkflowFileRoots& roots, std::vector<std::string> paths,
                                  std::string target_path) {
  return to_outcome(projects::copy_project_items(roots, paths, target_path));
}

// After its project item check, the body is the desktop opener's reveal, a
// blocking job: it waits for the file manager's answer and the opener's exit.
CommandOutcome reveal_project_item(CommandRun& run, const WorkflowFileRoots& roots, std::string path) {
  // The job borrows `roots` and `path` by reference, so it must have ended by the time this
  // function returns.
  return run.run_blocking(
      [&](std::stop_token stop) { return to_outcome(projects::reveal_project_item(roots, path, std::move(stop))); });
}

CommandOutcome rename_project_item(CommandRun&, const WorkflowFileRoots& roots, std::string path, std::string name) {
  return to_outcome(projects::rename_project_item(roots, path, name));
}

CommandOutcome create_project_folder(CommandRun&, const WorkflowFileRoots& roots, std::string parent_path,
                                     std::string name) {
  return to_outcome(projects::create_project_folder(roots, parent_path, name));
}

CommandOutcome delete_project_item(CommandRun&, const WorkflowFileRoots& roots, std::string path) {
  return to_outcome(projects::delete_project_item(roots, path));
}

CommandOutcome get_workflow_tree(CommandRun& run, WorkflowFileRoots& roots, std::string workflow_path) {
  return run.run_blocking([&] { return to_outcome(projects::get_workflow_tree(roots, workflow_path)); });
}

CommandOutcome import_project_files(CommandRun& run, const WorkflowFileRoots& roots,
                                    std::vector<ProjectImportFileInput> files, std::string target_path) {
  return run.run_blocking([&] { return to_outcome(projects::import_project_files(roots, files, target_path)); });
}

CommandOutcome import_project_file_body(CommandRun& run, const WorkflowFileRoots& roots, ProjectBytesImport request) {
  // The content travels in `body` as a byte source, and `bytes` and `source_path` stay as
  // constructed; the list form of the import then does the rest.
  std::vector<ProjectImportFileInput> files(1);
  files[0].name = std::move(request.name);
  files[0].body = std::move(request.body);
  return import_project_files(run, roots, std::move(files), std::move(request.target_path));
}

}  // namespace commands

}  // namespace zuvi::projects
