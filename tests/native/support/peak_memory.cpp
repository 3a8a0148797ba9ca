/*
 * Reads this process's resident size and its peak as text from /proc/self/status. The constructor
 * keeps the size as a base, and bytes() compares a later peak with it.
 */
#include "support/peak_memory.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zuvi::test {
namespace {

// A "Vm...:   123 kB" line of /proc/self/status, in bytes.
std::optional<std::uint64_t> status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(key + ":")) continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

PeakMemoryGrowth::PeakMemoryGrowth() {
  // "5" resets the peak resident size to the current one.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  const auto now = status_bytes("VmRSS");
  const auto peak = status_bytes("VmHWM");
  // The figures come from separate reads, so the peak may stand up to 4 MiB above the current
  // size; a wider gap counts as a mark that was not reset.
  usable_ = clear.good() && now && peak && *peak <= *now + 4 * 1024 * 1024;
  start_ = now.value_or(0);
}

std::uint64_t PeakMemoryGrowth::bytes() const {
  const auto peak = status_bytes("VmHWM").value_or(0);
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace zuvi::test
