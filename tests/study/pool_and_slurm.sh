#!/usr/bin/env bash
# A 200-variant study (Latin hypercube, 3 parameters) through the local pool and through a one-node Slurm
# started by scripts/slurm-local: variants.csv and summary.csv must be byte-identical. The daemons are stopped
# on every exit. Without a working Slurm the test fails; CONSOL1D_SKIP_SLURM=1 makes it a skip (status 77).
#   pool_and_slurm.sh SOURCE_DIR STUDY_TOOL SOLVER WORK_DIR
set -euo pipefail
source_dir=$(realpath "$1") study=$(realpath "$2") solver=$(realpath "$3") work=$(realpath -m "$4")
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work/pool" "$work/slurm"
mkdir -p "$work"
cat >"$work/study.json" <<JSON
{"model": "$source_dir/tests/fixtures/two-clay-layers.json",
 "design": {"kind": "latin_hypercube", "samples": 200, "seed": 17},
 "parameters": [
  {"name": "spacing", "set": "/improvements/0/spacing", "distribution": {"kind": "uniform", "min": 1, "max": 2.5}},
  {"name": "cv", "scale": "/curves/c/0/points/*/1", "distribution": {"kind": "lognormal", "mu": 0, "sigma": 0.3}},
  {"name": "cc", "scale": "/materials/*/cc", "distribution": {"kind": "normal", "mean": 1, "sd": 0.1, "min": 0.7}}],
 "outputs": [{"name": "s365", "kind": "settlement", "point": 1, "day": 365},
             {"name": "final", "kind": "final_settlement", "point": 1},
             {"name": "t50", "kind": "degree_day", "point": 1, "degree": 50}]}
JSON
"$study" plan "$work/study.json" -o "$work/pool" >/dev/null
cp -r "$work/pool" "$work/slurm"
"$study" run "$work/pool" --jobs 2 --solver "$solver" || fail "the local pool did not finish every variant"
"$study" gather "$work/pool"

# The cluster lives in the build folder, so a rerun after a killed test stops what the killed one left.
export SLURM_LOCAL_DIR=${SLURM_LOCAL_DIR:-$work/cluster}
slurm_local=$source_dir/scripts/slurm-local
trap '"$slurm_local" stop || true' EXIT
if ! env_line=$("$slurm_local" start); then
  if [ "${CONSOL1D_SKIP_SLURM:-}" = 1 ]; then
    echo "SKIP: the local Slurm did not start (CONSOL1D_SKIP_SLURM=1)"
    exit 77
  fi
  fail "the local Slurm did not start (see the lines above; scripts/setup installs slurm-wlm and munge, the daemons need root; CONSOL1D_SKIP_SLURM=1 skips this test)"
fi
eval "$env_line"
"$study" slurm "$work/slurm" --chunk 20 --poll 0.5 --timeout 240 --solver "$solver" ||
  fail "the Slurm array job did not finish every variant"
"$study" gather "$work/slurm"

for f in variants.csv summary.csv; do
  cmp "$work/pool/$f" "$work/slurm/$f" || fail "$f differs between the local pool and Slurm"
done
rows=$(($(wc -l <"$work/pool/variants.csv") - 1))
[ "$rows" -eq 200 ] || fail "variants.csv has $rows variants, not 200"
grep -q '^s365,200,' "$work/pool/summary.csv" || fail "summary.csv does not rest on 200 variants"
echo "PASS: 200 variants, the same variants.csv and summary.csv through the local pool and Slurm"
