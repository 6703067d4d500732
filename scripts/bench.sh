#!/usr/bin/env bash
# Sets up (packages, build) and runs the conversion benchmark: version-6
# databases of 1,000, 10,000 and 100,000 notices converted through the
# version-7 engine, against plain SQLite copying the same tables. Arguments
# go to the benchmark (for example --sizes 1000,10000). The generated
# databases are kept in <build>/bench/bench-cache between runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${KX_BUILD_DIR:-$top/build}
exec "$build/bench/kx_bench" "$@"
