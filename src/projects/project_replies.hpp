#pragma once

// Reply records of the project commands and their JSON writers. Keys are
// written in the fixed order the page decodes; absent optional members are
// left out, never written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.hpp"

namespace zuvi::projects {

struct ProjectTreeNode {
  std::string id;    // a "project|root|relative" id
  std::string name;
  std::string kind;  // "folder", "export" or a file kind
  std::optional<std::string> status;                    // no command sets it
  std::optional<std::vector<ProjectTreeNode>> children;  // folders only
};

struct WorkflowTree {
  std::string root;
  std::string project_name;
  std::vector<ProjectTreeNode> items;
};

struct CopyProjectItemsResult {
  std::vector<ProjectTreeNode> copied;
};

// One file: used by the import and by the output writers and listings.
struct ProjectFileEntry {
  std::string path;
  std::string name;
  std::string kind;
  std::uint64_t size_bytes = 0;
};

struct ImportProjectFilesResult {
  std::vector<ProjectFileEntry> imported;
};

void write_json(core::JsonWriter& out, const ProjectTreeNode& node);
void write_json(core::JsonWriter& out, const WorkflowTree& tree);
void write_json(core::JsonWriter& out, const CopyProjectItemsResult& result);
void write_json(core::JsonWriter& out, const ProjectFileEntry& entry);
void write_json(core::JsonWriter& out, const ImportProjectFilesResult& result);

// The compact JSON text of one reply value.
std::string to_json(const ProjectTreeNode& node);
std::string to_json(const WorkflowTree& tree);
std::string to_json(const CopyProjectItemsResult& result);
std::string to_json(const ProjectFileEntry& entry);
std::string to_json(const ImportProjectFilesResult& result);

}  // namespace zuvi::projects
