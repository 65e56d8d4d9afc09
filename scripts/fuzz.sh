#!/usr/bin/env bash
# libFuzzer targets under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang in build-fuzz/.
#   scripts/fuzz.sh short        builds and gives each target a few seconds (./test does this)
#   scripts/fuzz.sh long [RUNS [TARGET...]]
#                                RUNS inputs per target (10 million unless given),
#                                one target after another, at low priority
# New inputs and any crashing input stay in build-fuzz/fuzz/found/ and build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_frame_decoder fuzz_line_view fuzz_classifier fuzz_reader_loop)

build_fuzz_targets() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVARO_FUZZ=ON -DKELVARO_SANITIZE=address,undefined >/dev/null
  cmake --build build-fuzz
}

case "${1:-short}" in
  short)
    build_fuzz_targets
    ctest --test-dir build-fuzz --output-on-failure
    ;;
  long)
    runs="${2:-10000000}"
    [ $# -gt 2 ] && targets=("${@:3}")
    build_fuzz_targets
    for target in "${targets[@]}"; do
      # Every reading costs a database write; inputs of a few bursts find as
      # much and run far faster.
      max_len=()
      case "$target" in fuzz_classifier|fuzz_reader_loop) max_len=(-max_len=256) ;; esac
      echo "== $target: $runs inputs"
      start=$(date +%s)
      # Absolute paths: the store targets work in a temporary folder of their own.
      nice -n 19 "build-fuzz/fuzz/$target" -runs="$runs" "${max_len[@]}" -print_final_stats=1 \
        -artifact_prefix="$PWD/build-fuzz/" "$PWD/build-fuzz/fuzz/found/$target" "$PWD/fuzz/seeds/$target" 2>&1 \
        | grep -E '^(#[0-9]+\s+DONE|stat::|==[0-9]+==|SUMMARY)'
      echo "== $target: $(( $(date +%s) - start )) s"
    done
    ;;
  *)
    echo "usage: scripts/fuzz.sh [short | long [RUNS [TARGET...]]]" >&2
    exit 2
    ;;
esac
