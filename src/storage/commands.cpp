/*
 * Reads the JSON form of a storage settings update through a shape table and a setter, and wraps
 * two storage queries as commands. The commands hold no logic of their own: they pass the result
 * or error of the storage function to `to_outcome`.
 */
#include "storage/commands.hpp"

#include "core/json_struct.hpp"
#include "storage/disk_space.hpp"

namespace zuvi::storage {

namespace {

namespace jr = core::json_read;

// The cases follow the order of the names in kStorageUpdateShape. A name moved there without its
// case here would put its value into another field.
jr::Read<void> set_storage_update(StorageSettingsUpdate& out, std::size_t index, const jr::Json& v) {
  switch (index) {
    case 0: return jr::assign(out.default_workflow_dir, [&] { return jr::read_text(v); });
    case 1: return jr::assign(out.output_mode, [&] { return jr::read_text(v); });
    case 2: return jr::assign(out.cache_dir, [&] { return jr::read_text(v); });
    case 3: return jr::assign(out.temp_dir, [&] { return jr::read_text(v); });
    default: return jr::assign(out.cache_limit_gb, [&] { return jr::read_f64(v); });
  }
}

constexpr jr::StructShape<StorageSettingsUpdate, 5> kStorageUpdateShape{
    "struct StorageSettingsUpdate",
    "struct StorageSettingsUpdate with 5 elements",
    {{{"defaultWorkflowDir", true},
      {"outputMode", true},
      {"cacheDir", true},
      {"tempDir", true},
      {"cacheLimitGb", true}}},
    &set_storage_update};

}  // namespace

jr::Read<StorageSettingsUpdate> deserialize_storage_settings_update(const jr::Json& value) {
  return jr::read_struct(value, kStorageUpdateShape);
}

namespace commands {

CommandOutcome storage_space(CommandRun&, std::optional<std::string> workflow_path) {
  // The `storage::` qualifier is needed: inside `commands` the bare name finds this command, not
  // the function that measures.
  return to_outcome(storage::storage_space(workflow_path));
}

CommandOutcome get_app_storage_settings(CommandRun&) { return to_outcome(storage::get_app_storage_settings()); }

}  // namespace commands

}  // namespace zuvi::storage
