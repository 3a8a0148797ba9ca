#pragma once

// Runs a piece of a test under real file permissions. The tests run as root,
// whose capabilities let it past every permission bit, owner check and
// sticky folder; the piece runs without them, as the studio runs for a user.

#include <functional>

namespace zuvi::test {

// Runs `body` on a thread of its own whose effective capabilities lack
// CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER: it stays uid 0, so
// the files it makes are its own and a file given to another uid is another
// user's, and the system's permission checks (protected hard links and the
// sticky bit among them) apply to it as to any user's process. Answers false,
// without running `body`, when the capabilities could not be dropped.
//
// A thread, not a forked child: Linux keeps capabilities for each thread, so
// the rest of the runner keeps its own and the drop ends with the thread;
// the body's assertions report as any test's do; and whatever the code keeps
// for the whole process (what a command remembers of its own writes) is the
// one later calls see, as in the application. A child forked from a runner
// that may hold other threads could inherit a lock one of them held.
bool run_without_file_privileges(const std::function<void()>& body);

}  // namespace zuvi::test
