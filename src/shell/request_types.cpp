/*
 * Turns a dialog's filter list from JSON into DialogFilter values; the shape names two fields, and
 * the setter is picked by their position.
 */
#include "shell/request_types.hpp"

#include "core/json_struct.hpp"

namespace zuvi::shell {

namespace {

namespace jr = core::json_read;

// Index 0 is "name" and any other index lands in extensions, so these branches must follow the
// field order in kDialogFilterShape.
Read<void> set_dialog_filter(DialogFilter& out, std::size_t index, const Json& v) {
  if (index == 0) return jr::assign(out.name, [&] { return jr::read_text(v); });
  return jr::assign(out.extensions, [&] { return jr::read_list<std::string>(v, jr::read_text); });
}

constexpr jr::StructShape<DialogFilter, 2> kDialogFilterShape{
    "struct DialogFilter", "struct DialogFilter with 2 elements", {{{"name", true}, {"extensions", true}}},
    &set_dialog_filter};

}  // namespace

Read<std::vector<DialogFilter>> deserialize_dialog_filters(const Json& value) {
  return jr::read_list<DialogFilter>(value, [](const Json& filter) { return jr::read_struct(filter, kDialogFilterShape); });
}

}  // namespace zuvi::shell
