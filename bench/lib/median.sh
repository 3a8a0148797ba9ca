# Sourced by the benchmarks. Usage: median N... prints the median of the
# numbers (with an even count, the mean of the two in the middle).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
