#!/usr/bin/env bash
# Builds everything, in the caller's environment, then runs every test layer
# in the tests' own world (a temporary home, tests/private-desktop.sh): native
# tests, the headless native tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the front-end type check and unit tests, and the
# desktop end-to-end tests.
# Each test step's line says how many of its tests were skipped and why (a
# normal user's run skips what needs a power only root has; see the README).
# Ends with one line "N passed, N failed, N skipped".
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

passed=0
failed=0
skipped=0
report_dir="$root/build/test-reports"

# Each step's line says how long it took since the one before, so a slow
# machine shows where its time goes.
step_mark=$SECONDS
add_counts() {  # passed failed label [skipped [why]]
  local skips=${4:-0}
  passed=$((passed + $1))
  failed=$((failed + $2))
  skipped=$((skipped + skips))
  echo "== $3: $1 passed, $2 failed, $skips skipped${5:+: $5} ($((SECONDS - step_mark)) s)"
  step_mark=$SECONDS
}

# The reasons given for skips, one a line, as "reason (count)" joined by
# "; ", most frequent first.
skip_reasons() {
  sort | uniq -c | sort -rn | sed -E 's/^ *([0-9]+) (.*)$/\2 (\1)/' | awk 'NR > 1 { printf "; " } { printf "%s", $0 }'
}

timed() {  # label: a step that has no tests of its own
  echo "== $1 ($((SECONDS - step_mark)) s)"
  step_mark=$SECONDS
}

# The compiler cache's hits and misses so far, as "hits misses".
cache_counts() {
  command -v ccache >/dev/null || { echo "0 0"; return; }
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}
# A build step's line with the cache's hit rate over its compilations (the
# mark is taken just before it): a clone that should have been served from
# the cache shows at once when it was not.
timed_build() {  # label
  local now hits misses
  now=$(cache_counts)
  read -r hits misses <<<"$(awk '{ print $1 - $3, $2 - $4 }' <<<"$now $cache_mark")"
  cache_mark=$now
  if ((hits + misses > 0)); then
    timed "$1, compiler cache $((100 * hits / (hits + misses)))% hits ($hits of $((hits + misses)))"
  else
    timed "$1, nothing compiled"
  fi
}

finish() {
  echo
  echo "whole run: $SECONDS s"
  echo "$passed passed, $failed failed, $skipped skipped"
  [[ $failed -eq 0 ]]
  exit $?
}

step_failed() {  # label
  add_counts 0 1 "$1"
}

# Dependencies and the compiler cache belong to the real home: they outlive
# this run and make the next one fast, even from a fresh clone.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
export npm_config_cache="${npm_config_cache:-$HOME/.npm}"
bash scripts/deps.sh || { step_failed "dependencies"; finish; }
timed "dependencies"

# ---- builds -------------------------------------------------------------------
if bash scripts/check_includes.sh; then
  add_counts 1 0 "include check"
else
  step_failed "include check"
fi
if bash scripts/check_include_order.sh; then
  add_counts 1 0 "include order check"
else
  step_failed "include order check"
fi
cache_mark=$(cache_counts)
if ! bash scripts/build.sh; then step_failed "native build"; finish; fi
timed_build "native build"
asan_dir=build-asan
asan_built=false
if [[ ! -f "$asan_dir/build.ninja" ]]; then
  cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZUVI_BUILD_APP=OFF -DZUVI_TEST_HOOKS=ON \
    -DZUVI_SANITIZE=ON > /dev/null
fi
cache_mark=$(cache_counts)
if cmake --build "$asan_dir"; then
  timed_build "sanitizer build"
  asan_built=true
else
  step_failed "sanitizer build"
fi

# ---- the tests' world --------------------------------------------------------
# Only the test steps run in it. The builds above ran in the caller's own
# environment: the compiler cache hashes the locale, so objects built under
# the tests' locale would serve no other build of the same sources, nor
# would those of a plain scripts/build.sh serve this one. Tests never touch
# the real home.
test_home=$(mktemp -d "${TMPDIR:-/tmp}/zuvi-test-home.XXXXXX")
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$test_home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Nor the machine's desktop: its session bus and D-Bus services, default
# handlers, themes, fonts, locale and time zone (tests/private-desktop.sh);
# the desktop tests run on displays of their own.
desktop_env=$(bash tests/private-desktop.sh "$test_home/desktop") || { step_failed "private desktop"; finish; }
while IFS= read -r setting; do export "${setting?}"; done <<<"$desktop_env"
unset DISPLAY WAYLAND_DISPLAY
# Each application the desktop tests start gets a desktop of its own, but the
# same fonts: they and their cache are made once, here.
export ZUVI_TEST_FONTCONFIG="$FONTCONFIG_FILE"
if command -v fc-cache >/dev/null; then fc-cache > /dev/null 2>&1 || true; fi
mkdir -p "$report_dir"

# CTest runs each GoogleTest suite as one test (cmake/TestSuites.cmake); the
# suites' own reports count their tests. A suite that failed without a failed
# test in its report (it crashed, timed out, or leaked at exit) counts as one
# failure more, and a test that is no suite (a scripted check) counts as one.
# A skipped test is neither passed nor failed; the reason it gave is kept.
ctest_counts() {  # build_dir label
  local log="$report_dir/$2.log" junit="$report_dir/$2.junit.xml"
  rm -rf "$1/gtest-reports" "$junit"
  ctest --test-dir "$1" -j"$jobs" --output-on-failure --timeout 300 --output-junit "$junit" > "$log" 2>&1
  local status=$?
  tail -n 40 "$log"
  if [[ ! -s "$junit" ]]; then step_failed "$2"; return; fi
  local pass=0 fail=0 skip=0 name result report tests failures errors skips
  local reasons="$report_dir/$2.skipped"
  : > "$reasons"
  while read -r name result; do
    report=("$1"/gtest-reports/*/"${name//\//_}.xml")
    tests=""
    [[ -f "${report[0]}" ]] && read -r tests failures errors < <(sed -n -E \
      's/^<testsuites tests="([0-9]+)" failures="([0-9]+)" disabled="[0-9]+" errors="([0-9]+)".*/\1 \2 \3/p' "${report[0]}")
    if [[ -n "$tests" ]]; then
      # GoogleTest writes a skip's message as "file:line", a line feed, then
      # the reason the test gave.
      skips=$(grep -c 'result="skipped"' "${report[0]}")
      sed -n -E 's/.*<skipped message="[^"]*&#x0A;([^"]*)".*/\1/p' "${report[0]}" |
        sed -e 's/&#x0A;/ /g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g' >> "$reasons"
      skip=$((skip + skips))
      pass=$((pass + ${tests:-0} - ${failures:-0} - ${errors:-0} - skips))
      fail=$((fail + ${failures:-0} + ${errors:-0}))
      if [[ $result != run && $((${failures:-0} + ${errors:-0})) -eq 0 ]]; then fail=$((fail + 1)); fi
    elif [[ $result == run ]]; then
      pass=$((pass + 1))
    else
      fail=$((fail + 1))
    fi
  done < <(sed -n -E 's/.*<testcase name="([^"]*)".* status="([^"]*)".*/\1 \2/p' "$junit")
  if [[ $status -ne 0 && $fail -eq 0 ]]; then fail=1; fi
  add_counts "$pass" "$fail" "$2" "$skip" "$(skip_reasons < "$reasons")"
}
# ---- native tests -------------------------------------------------------------
ctest_counts build "native tests"

# ---- sanitizers (headless tests only; no GTK linked) -----------------------
if [[ $asan_built == true ]]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest_counts "$asan_dir" "sanitizer tests"
fi

# ---- front end ---------------------------------------------------------------
if npx tsc --noEmit -p tsconfig.json; then
  add_counts 1 0 "type check"
else
  step_failed "type check"
fi
vitest_json="$report_dir/vitest.json"
rm -f "$vitest_json"
npx vitest run --reporter=default --reporter=json --outputFile.json="$vitest_json"
if [[ -f "$vitest_json" ]]; then
  read -r vp vf vs < <(node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));console.log(r.numPassedTests, r.numFailedTests + (r.success||r.numFailedTests>0?0:1), r.numPendingTests + r.numTodoTests)' "$vitest_json")
  # A front-end test is skipped only where its source says so, by its name.
  add_counts "$vp" "$vf" "front-end unit tests" "$vs" "$( ((vs > 0)) && echo "marked so in their source, named in $vitest_json")"
else
  step_failed "front-end unit tests"
fi

# ---- desktop end-to-end ------------------------------------------------------
e2e_log="$report_dir/e2e.log"
bash tests/e2e/run.sh 2>&1 | tee "$e2e_log"
e2e_status=${PIPESTATUS[0]}
e2e_pass=$(grep -E '^(ℹ|#) pass [0-9]+' "$e2e_log" | tail -n 1 | grep -oE '[0-9]+$')
e2e_fail=$(grep -E '^(ℹ|#) fail [0-9]+' "$e2e_log" | tail -n 1 | grep -oE '[0-9]+$')
e2e_skipped=$(grep -E '^# skipped [0-9]+' "$e2e_log" | tail -n 1 | grep -oE '[0-9]+$')
if [[ -z "$e2e_pass" ]]; then
  step_failed "desktop end-to-end"
else
  [[ $e2e_status -ne 0 && ${e2e_fail:-0} -eq 0 ]] && e2e_fail=1
  add_counts "$e2e_pass" "${e2e_fail:-0}" "desktop end-to-end" "${e2e_skipped:-0}" \
    "$(sed -n -E 's/^# skip reason: //p' "$e2e_log" | skip_reasons)"
fi

finish
