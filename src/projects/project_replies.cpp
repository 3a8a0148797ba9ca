/*
 * Turns the reply records into compact JSON text. Each to_json goes through `written`, which hands
 * a fresh writer to the write_json overload for that record and takes the text out. Those
 * overloads call each other for nested records, so a node has the same shape alone, inside a tree
 * or in a copy result.
 */
#include "projects/project_replies.hpp"

namespace zuvi::projects {

namespace {

// The overload of write_json is chosen by T, so a new reply type needs its own write_json before
// it can be used here.
template <class T>
std::string written(const T& value) {
  core::JsonWriter out;
  write_json(out, value);
  return out.take();
}

}  // namespace

// Recurses through the children. An empty folder still writes "children":[], while a node whose
// optional is unset has no such key, which keeps the two apart for the reader.
void write_json(core::JsonWriter& out, const ProjectTreeNode& node) {
  out.begin_object();
  out.member("id", node.id).member("name", node.name).member("kind", node.kind);
  if (node.status) out.member("status", *node.status);
  if (node.children) {
    out.key("children").begin_array();
    for (const ProjectTreeNode& child : *node.children) write_json(out, child);
    out.end_array();
  }
  out.end_object();
}

void write_json(core::JsonWriter& out, const WorkflowTree& tree) {
  out.begin_object();
  out.member("root", tree.root).member("projectName", tree.project_name);
  out.key("items").begin_array();
  for (const ProjectTreeNode& node : tree.items) write_json(out, node);
  out.end_array();
  out.end_object();
}

void write_json(core::JsonWriter& out, const CopyProjectItemsResult& result) {
  out.begin_object().key("copied").begin_array();
  for (const ProjectTreeNode& node : result.copied) write_json(out, node);
  out.end_array().end_object();
}

void write_json(core::JsonWriter& out, const ProjectFileEntry& entry) {
  out.begin_object();
  out.member("path", entry.path).member("name", entry.name).member("kind", entry.kind);
  out.member("sizeBytes", entry.size_bytes);
  out.end_object();
}

void write_json(core::JsonWriter& out, const ImportProjectFilesResult& result) {
  out.begin_object().key("imported").begin_array();
  for (const ProjectFileEntry& entry : result.imported) write_json(out, entry);
  out.end_array().end_object();
}

std::string to_json(const ProjectTreeNode& node) { return written(node); }
std::string to_json(const WorkflowTree& tree) { return written(tree); }
std::string to_json(const CopyProjectItemsResult& result) { return written(result); }
std::string to_json(const ProjectFileEntry& entry) { return written(entry); }
std::string to_json(const ImportProjectFilesResult& result) { return written(result); }

}  // namespace zuvi::projects
