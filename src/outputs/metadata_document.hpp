#pragma once

// The output metadata document: one JSON file per output in the workflow's
// outputs/.zuvi/metadata/outputs folder. Its five media-path members are
// stored relative to the workflow folder (first component `inputs` or
// `outputs`, '/' separators) so that the folder can move; readers make them
// absolute again against the folder they found the document in.
//
// Stored form: two-space indentation, every object's members sorted by key
// byte by byte, a repeated key keeping its last value, integers that fit in
// 64 bits kept exact and other numbers in their shortest round-trip form,
// UTF-8 written as it is, no final newline.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/command_error.hpp"
#include "core/json_read.hpp"
#include "projects/project_replies.hpp"

namespace zuvi::outputs {

using Json = core::json_read::Json;

enum class MediaPathDirection { to_relative, to_absolute };

// The largest metadata document that is read, and so that is written. A
// real one records one output and the task that made it: a few kilobytes,
// some hundreds with a long prompt. A file a thousand times larger was not
// written by this application; reading it whole on every lookup would cost
// its size in memory each time.
inline constexpr std::uint64_t max_metadata_document_bytes = std::uint64_t{16} << 20;

// The record a document describes: its `asset` member when the document is
// an object holding one (whatever its value), otherwise the document itself.
const Json& metadata_target(const Json& document);

// The string reached through objects by `keys`; none when a step is missing,
// is not an object, or the value is not a string.
const std::string* string_member(const Json& value, std::initializer_list<std::string_view> keys);

// The metadata folder below a workflow folder.
std::string metadata_folder_of(std::string_view workflow_folder);

// The document text in the stored form.
std::string stored_document_text(const Json& document);

// Parses a document text and rewrites its media-path members in place (see
// rewrite_metadata_media_paths); the parsed, rewritten value.
CommandResult<Json> read_metadata_document(std::string_view text, std::string_view workflow_folder,
                                           MediaPathDirection direction);

// The text rewritten in the stored form, with /asset/localPath, /localPath
// and the three /asset/localFrames paths (those that are strings) made
// relative to `workflow_folder` or absolute below it. Failures: the JSON
// reader's text; "Media is outside this workflow: {0}"; "Invalid workflow
// media path". The first failing member ends the rewrite.
CommandResult<std::string> rewrite_metadata_media_paths(std::string_view text, std::string_view workflow_folder,
                                                        MediaPathDirection direction);

// Stores `content` as the document `name` (".json" added unless it ends so)
// of the workflow, replacing an earlier one whole: a failed write leaves the
// previous document as it was. A document whose stored form is larger than
// max_metadata_document_bytes, which every reader would pass over, is
// refused before it is written ("Workflow asset metadata is too large: ...").
CommandResult<projects::ProjectFileEntry> write_workflow_asset_metadata_file(std::string_view workflow_path,
                                                                             std::string_view name,
                                                                             std::string_view content);

}  // namespace zuvi::outputs
