/*
 * Judges session JSON in layers: member lookups feed the graph check, that feeds the record check,
 * and the record check decides whether a stored session still yields anything. The schema check
 * also stands alone, for new content before it is stored. No state is kept between calls.
 */
#include "workspace_session/session_document.hpp"

#include <algorithm>
#include <string>

#include "core/utf8.hpp"

namespace zuvi::workspace_session {

namespace {

using core::json_read::Json;

constexpr std::string_view kWorkflowDocumentKind = "zuvi.workflow";
constexpr std::string_view kWorkflowSchemaVersion = "1.0";

// Gives null for a non-object as well as for an absent key, so callers need no type check first.
// The pointer leads into `object` and is valid only while that lives unchanged.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const Json::object_t&>();
  const auto found = members.find(std::string(key));
  return found == members.end() ? nullptr : &found->second;
}

bool text_member_is(const Json& object, std::string_view key, std::string_view text) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool has_graph_shape(const Json& value) {
  const Json* nodes = member(value, "nodes");
  const Json* edges = member(value, "edges");
  return text_member_is(value, "schemaVersion", kWorkflowSchemaVersion) && nodes != nullptr && nodes->is_array() &&
         edges != nullptr && edges->is_array();
}

bool graph_restores(const Json& stored) {
  // A whole workflow document stands for its graph.
  const Json* graph = &stored;
  if (text_member_is(stored, "kind", kWorkflowDocumentKind) &&
      text_member_is(stored, "schemaVersion", kWorkflowSchemaVersion)) {
    // A malformed inner graph is not unwrapped; the outer document must then pass as a graph
    // itself, with its own `nodes` and `edges`.
    if (const Json* inner = member(stored, "graph"); inner != nullptr && has_graph_shape(*inner)) graph = inner;
  }
  if (!has_graph_shape(*graph)) return false;
  // The shape check above makes this dereference valid. An empty `nodes` array passes.
  const auto& nodes = member(*graph, "nodes")->get_ref<const Json::array_t&>();
  return std::all_of(nodes.begin(), nodes.end(), [](const Json& node) { return node.is_object(); });
}

bool record_is_kept(const Json& record) {
  const Json* id = member(record, "id");
  const Json* title = member(record, "title");
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) return false;
  if (title == nullptr || !title->is_string()) return false;
  const Json* graph = member(record, "graph");
  return graph == nullptr || graph->is_null() || graph_restores(*graph);
}

}  // namespace

bool is_session_of_this_schema(const Json& document) {
  return document.is_object() && text_member_is(document, "kind", session_kind) &&
         text_member_is(document, "schemaVersion", session_schema_version);
}

bool session_would_be_lost(std::string_view text) {
  if (core::first_invalid_utf8(text)) return true;
  const auto document = core::json_read::parse_document(text);
  if (!document || !is_session_of_this_schema(*document)) return true;
  const Json* workflows = member(*document, "workflows");
  if (workflows == nullptr || !workflows->is_array()) return true;
  const auto& records = workflows->get_ref<const Json::array_t&>();
  // Needed because `none_of` is true for an empty range, which would report an empty session as
  // lost.
  if (records.empty()) return false;
  // One kept record is enough: with ids "" and "a", both titled and without graphs, the second is
  // kept and the answer is false.
  return std::none_of(records.begin(), records.end(), record_is_kept);
}

}  // namespace zuvi::workspace_session
