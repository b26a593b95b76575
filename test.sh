#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, so the libFuzzer targets build too), runs each fuzz target briefly, then every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=${VARNE_TEST_BUILD:-build/test}
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Line tables (not full debug information) are all the sanitizers need to name the file and line
# of each frame they report; precompiled headers, the suites compiled in unity batches and lld
# (when installed) make the build quicker.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only" \
  -DVARNE_SANITIZE=ON -DVARNE_FUZZ=ON -DVARNE_TESTS=ON -DVARNE_PCH=ON -DVARNE_TEST_UNITY=ON >/dev/null
# A package upgrade puts back system headers with the time stamps they have in the package, older
# than the precompiled headers built from them: ninja, which rebuilds what has a newer input,
# keeps those, and clang refuses them ("has been modified since the precompiled header was
# built"). Then they are built again, and with them everything compiled with them.
if ! cmake --build "$build" -j "$jobs" 2>&1 | tee "$build/build.log"; then
  grep -q "has been modified since the precompiled header" "$build/build.log" || exit 1
  echo "A system header changed since the precompiled headers were built: building them again."
  find "$build" -name 'cmake_pch*.pch' -delete
  cmake --build "$build" -j "$jobs"
fi

# Fuzz targets: a few seconds each, starting from the seeds in tests/fuzz/corpus/<name>, with a
# fixed random seed so that a run explores the same inputs each time (VARNE_FUZZ_SEED=0 for a
# fresh seed). As many run side by side as there are cores, each on a core of its own.
fuzz_seconds=${VARNE_FUZZ_SECONDS:-5}
fuzz_seed=${VARNE_FUZZ_SEED:-1}
fuzz_one() {
  local target=$1 name=${1##*/fuzz_} work
  work=$(mktemp -d)
  [[ -d tests/fuzz/corpus/$name ]] && cp -r tests/fuzz/corpus/"$name"/. "$work"/
  echo "fuzzing $name for ${fuzz_seconds}s"
  if ! "$target" -max_total_time="$fuzz_seconds" -seed="$fuzz_seed" -rss_limit_mb=4096 -print_final_stats=0 \
        "$work" >"$work.log" 2>&1; then
    # The report from its first line (the sanitizer's stack of the faulty access comes first),
    # then the end of the log, which names the input.
    local first
    first=$(grep -n -m 1 -E '^==[0-9]+==ERROR|runtime error|deadly signal' "$work.log" | cut -d: -f1)
    [[ -n $first ]] && sed -n "${first},$((first + 90))p" "$work.log" && echo "..."
    tail -n 12 "$work.log"
    echo "fuzz target $name failed"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}
export -f fuzz_one
export fuzz_seconds fuzz_seed
targets=()
for target in "$build"/fuzz/fuzz_*; do
  [[ -x "$target" ]] && targets+=("$target")
done
if ((${#targets[@]})); then
  printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' fuzz_one ||
    { echo "fuzzing failed"; exit 1; }
fi

cd "$build"
# A shard of the sample game's cases can take several minutes on a slow two-core machine;
# the limit only has to catch a hang.
ctest --output-on-failure -j "$jobs" --timeout 1500
