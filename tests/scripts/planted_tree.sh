# Shared by the include checks' tests (sourced): plants source trees and runs
# a check on them. The caller sets `check` (the script under test) and
# defines clean_tree TREE; failures are counted in `failures`.
work=$(mktemp -d "${TMPDIR:-/tmp}/planted-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

plant() {  # tree file line
  mkdir -p "$(dirname "$1/$2")"
  printf '%s\n' "$3" >> "$1/$2"
}

# The clean tree passes.
expect_clean_tree() {
  clean_tree "$work/clean"
  if ! out=$(bash "$check" "$work/clean" 2>&1); then
    echo "FAIL: a clean tree was refused: $out"
    failures=$((failures + 1))
  fi
}

# A clean tree with one more line planted: refused naming PLACE, or passed
# when PLACE is empty.
expect_planted() {  # file line place
  local tree="$work/case-$RANDOM$RANDOM" out status
  clean_tree "$tree"
  plant "$tree" "$1" "$2"
  out=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [[ -z "$3" ]]; then
    if [[ $status -ne 0 ]]; then
      echo "FAIL: '$2' in $1 was refused: $out"
      failures=$((failures + 1))
    fi
  elif [[ $status -ne 1 || "$out" != *"$3"* ]]; then
    echo "FAIL: '$2' in $1 gave status $status without naming $3: $out"
    failures=$((failures + 1))
  fi
}
