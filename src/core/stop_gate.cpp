/*
 * Holds the one observer of test builds in an atomic that is loaded once per moment, so clearing
 * it meanwhile cannot cause a null call.
 */
#include "core/stop_gate.hpp"

#include <atomic>

namespace zuvi::core {

#ifdef ZUVI_TEST_HOOKS
namespace {
std::atomic<void (*)(GateMoment)> gate_observer{nullptr};
}  // namespace

void set_stop_gate_observer(void (*observer)(GateMoment moment)) { gate_observer = observer; }

void observe_stop_gate(GateMoment moment) {
  if (auto* observer = gate_observer.load()) observer(moment);
}
#endif

}  // namespace zuvi::core
