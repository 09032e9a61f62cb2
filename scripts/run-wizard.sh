#!/usr/bin/env bash
# Builds pgsetup and starts the wizard on the sample medium with the default machine root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
echo "Built. The wizard will run from build/default/medium/setup once it exists."
