"""Shared fixtures: the binaries of the checkout's release build (unless CONSOL1D_BIN names others), the
fixtures' result files and the result files of generated models, made once per session in a temporary
folder."""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))
os.environ.setdefault("CONSOL1D_BIN", str(REPO / "build" / "release"))
sys.path.insert(0, str(REPO / "tests" / "verification" / "reference"))

import consol1d  # noqa: E402

FIXTURES = REPO / "tests" / "fixtures"
EXAMPLE = REPO / "examples" / "two-clay-layers.json"
JOBS = min(8, os.cpu_count() or 1)


@pytest.fixture(scope="session")
def tools():
    return {name: consol1d.find_tool(name) for name in ("consol1d", "consol1d-model", "consol1d-result")}


def solve(solver, input_path):
    """Runs the solver in the input's folder; returns the result file, or None when it wrote none."""
    subprocess.run([solver, input_path.name], cwd=input_path.parent, capture_output=True)
    found = sorted(input_path.parent.glob("*.GNP"))
    return found[0] if found else None


@pytest.fixture(scope="session")
def fixture_results(tools, tmp_path_factory):
    """Result file of every fixture model and of the example (a fixture without one is left out)."""
    root = tmp_path_factory.mktemp("fixtures")
    models = [(f.stem, f) for f in sorted(FIXTURES.glob("*.json"))] + [("example", EXAMPLE)]
    results = {}
    for name, model in models:
        folder = root / name
        folder.mkdir()
        subprocess.run([tools["consol1d-model"], "build", str(model), "-o", str(folder / "m.in")], check=True,
                       capture_output=True)
        produced = solve(tools["consol1d"], folder / "m.in")
        if produced is not None:
            results[name] = produced
    return results


# Generated models: the consolidation generator with both methods (elements, drains, piles, stage targets,
# re-timing and changing ground come with the seeds) and the load generator (every load kind, points whose
# sublayer counts differ, some with none) given a consolidation method so that ragged rows have curves.
GENERATED = [("gen3", seed, method) for method in (1, 2) for seed in range(1, 56)] + \
            [("gen", seed, 1 + seed % 2) for seed in range(1, 21)]


def generated_model(generator, seed, method):
    """The generator's model description (a dict), and its input file bytes."""
    import mkin
    if generator == "gen3":
        import gen3
        m = gen3.gen3(seed, method)
    else:
        import gen
        m = gen.gen(seed)
        m["options"]["method"] = method
    return m, mkin.build(m)


@pytest.fixture(scope="session")
def generated_results(tools, tmp_path_factory):
    """(description, result file or None) of every generated model."""
    root = tmp_path_factory.mktemp("generated")

    def one(case):
        generator, seed, method = case
        m, data = generated_model(generator, seed, method)
        folder = root / f"{generator}-{seed}-{method}"
        folder.mkdir()
        (folder / "m.in").write_bytes(data)
        return case, m, solve(tools["consol1d"], folder / "m.in")

    with ThreadPoolExecutor(JOBS) as pool:
        return list(pool.map(one, GENERATED))
