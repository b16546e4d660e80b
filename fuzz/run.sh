#!/usr/bin/env bash
# Builds and runs the libFuzzer targets.
#
#   fuzz/run.sh build BUILD_DIR
#       configures fuzz/ with clang into BUILD_DIR and builds every fuzzer.
#   fuzz/run.sh smoke BUILD_DIR TARGET SECONDS
#       runs one fuzzer for SECONDS on a scratch copy of its committed corpus.
#   fuzz/run.sh long BUILD_DIR OUT_DIR MINUTES RUNS PROCS
#       runs every fuzzer for MINUTES or RUNS executions per target in total,
#       whichever comes first, with PROCS processes for each slow target and
#       fewer for the fast ones; corpora, logs and any crashing input go to
#       OUT_DIR/<target>/.
#
# Exit status 77 (skip) when clang or its libFuzzer runtime is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
targets=(main_reader sm_reader gsm_reader commands record_bytes model_import)

find_clang() {
  for v in "" -14 -15 -16 -13; do
    if command -v "clang++$v" >/dev/null 2>&1 && command -v "clang$v" >/dev/null 2>&1; then
      CC="clang$v" CXX="clang++$v"
      return 0
    fi
  done
  return 1
}

fuzz_flags() { # target
  local max_len=4096
  case "$1" in
    sm_reader) max_len=65536 ;;
    gsm_reader) max_len=131072 ;;
    commands) max_len=512 ;;
    record_bytes) max_len=2048 ;;
    model_import) max_len=8192 ;;
  esac
  echo "-dict=$here/orvik.dict -max_len=$max_len -timeout=20 -rss_limit_mb=2560 -print_final_stats=1"
}

cmd="${1:-}"
case "$cmd" in
  build)
    out="$2"
    if ! find_clang; then
      echo "clang not found: fuzzers not built"
      exit 77
    fi
    probe="$(mktemp -d)"
    trap 'rm -rf "$probe"' EXIT
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
      >"$probe/probe.cpp"
    if ! "$CXX" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
      echo "$CXX cannot link -fsanitize=fuzzer (libclang-rt missing?): fuzzers not built"
      exit 77
    fi
    cmake -S "$here" -B "$out" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$out" -j "$(nproc)" --target orvik_fuzzers
    ;;
  smoke)
    out="$2" t="$3" secs="$4"
    bin="$out/fuzz_$t"
    if [ ! -x "$bin" ]; then
      echo "$bin not built (no clang?): skipped"
      exit 77
    fi
    work="$out/smoke/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    # New inputs go to the scratch folder; the committed corpus is only read.
    status=0
    # shellcheck disable=SC2046
    "$bin" $(fuzz_flags "$t") -max_total_time="$secs" -artifact_prefix="$work/artifacts/" \
      "$work/corpus" "$here/corpus/$t" >"$work/log" 2>&1 || status=$?
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$work/log" || true
    if ls "$work/artifacts/"* >/dev/null 2>&1; then
      echo "finding(s) in $work/artifacts"
      exit 1
    fi
    exit "$status"
    ;;
  long)
    out="$2" dir="$3" minutes="$4" runs="$5" procs="$6"
    pids=()
    declare -A nproc_of
    for t in "${targets[@]}"; do
      n=$procs
      case "$t" in
        main_reader) n=$(((procs + 2) / 3)) ;;
        record_bytes) n=$(((procs + 1) / 2)) ;;
      esac
      nproc_of[$t]=$n
      per=$(((runs + n - 1) / n))
      mkdir -p "$dir/$t/corpus" "$dir/$t/artifacts"
      for ((p = 0; p < n; p++)); do
        # shellcheck disable=SC2046
        "$out/fuzz_$t" $(fuzz_flags "$t") -max_total_time=$((minutes * 60)) -runs="$per" \
          -reload=1 -seed=$((1000 + p)) -artifact_prefix="$dir/$t/artifacts/" \
          "$dir/$t/corpus" "$here/corpus/$t" >"$dir/$t/log.$p" 2>&1 &
        pids+=($!)
      done
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    for t in "${targets[@]}"; do
      execs=0
      for ((p = 0; p < nproc_of[$t]; p++)); do
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t/log.$p" | tail -1)
        execs=$((execs + ${n:-0}))
      done
      # Coverage of the union corpus.
      final=$("$out/fuzz_$t" $(fuzz_flags "$t") -runs=0 "$dir/$t/corpus" 2>&1 | grep -E 'INITED|DONE' | tail -1)
      nart=$(find "$dir/$t/artifacts" -type f | wc -l)
      echo "$t: ${nproc_of[$t]} processes, executions $execs; union corpus: $final; findings $nart"
    done
    exit "$status"
    ;;
  *)
    sed -n '2,14p' "$0"
    exit 2
    ;;
esac
