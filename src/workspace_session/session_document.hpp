#pragma once

// What the native side knows of a workspace session document: the two
// members it checks before storing one, and whether a stored one would give
// the studio anything back when it starts.

#include <string_view>

#include "core/json_read.hpp"

namespace zuvi::workspace_session {

inline constexpr std::string_view session_kind = "zuvi-studio.workspace-session";
inline constexpr std::string_view session_schema_version = "1.0";

// An object whose `kind` and `schemaVersion` are exactly this schema's texts.
bool is_session_of_this_schema(const core::json_read::Json& document);

// Whether the text of a stored session would be lost by writing over it: the
// studio's reader gets nothing from it (not UTF-8 or not JSON, another kind
// or schema version, no workflow record it keeps), yet it may hold open
// workflows. A session of this schema with no workflow records at all holds
// nothing to lose. The reader's rules are the front end's: a record is kept
// when it is an object with a non-empty text `id`, a text `title`, and a
// `graph` that is absent, null, or a graph the workflow reader restores (an
// object of schema "1.0" with `nodes` and `edges` arrays, every node an
// object; a whole workflow document stands for its graph).
bool session_would_be_lost(std::string_view text);

}  // namespace zuvi::workspace_session
