#!/usr/bin/env bash
# Measures what the reference counting's atomic operations cost the library:
# builds a scratch copy of the tree in which intrusive_ptr_add_ref and
# intrusive_ptr_release use a plain load and store instead of an atomic
# read-modify-write (not thread-safe: for this measurement only), and runs
# the qelundo, floor and Qt workloads of the benchmark on it. Compare its
# ratios with those of ./build.sh bench.
#
#   benchmarks/without-atomic-counts.sh [benchmark arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$scratch"
python3 - "$scratch/include/qelcore/RefCountedObject.h" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
increment = "inObject->mRefCount.fetch_add(1, std::memory_order_seq_cst);"
decrement = "if (inObject->mRefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)\n        return;"
assert increment in text and decrement in text, "RefCountedObject.h changed: update this script"
text = text.replace(increment,
    "inObject->mRefCount.store(inObject->mRefCount.load(std::memory_order_relaxed) + 1,"
    " std::memory_order_relaxed);")
text = text.replace(decrement,
    "const auto count = inObject->mRefCount.load(std::memory_order_relaxed);\n"
    "    inObject->mRefCount.store(count - 1, std::memory_order_relaxed);\n"
    "    if (count != 1)\n        return;")
open(path, "w").write(text)
PY
cd "$scratch"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
./build/bench/benchmarks/qelundo-benchmark --benchmark_filter='qelundo|floor|Qt|cost' "$@"
