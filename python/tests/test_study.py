"""read_study reads what consol1d-study gather writes, as pandas frames or numpy record arrays."""

import json
import subprocess

import numpy as np
import pytest

import consol1d
from conftest import EXAMPLE, REPO


@pytest.fixture(scope="module")
def study_folder(tmp_path_factory):
    root = tmp_path_factory.mktemp("study")
    study = json.loads((REPO / "examples" / "study.json").read_text())
    study["model"] = str(EXAMPLE)
    study["design"]["samples"] = 6
    study["keep"] = "all"  # the test reads every variant's result file back
    (root / "study.json").write_text(json.dumps(study))
    tool = consol1d.find_tool("consol1d-study")
    for args in (["plan", str(root / "study.json"), "-o", str(root / "s")], ["run", str(root / "s"), "--jobs", "4"],
                 ["gather", str(root / "s")]):
        subprocess.run([tool] + args, check=True, capture_output=True)
    return root / "s"


def test_the_tables_and_manifest_of_gather(study_folder):
    s = consol1d.read_study(study_folder)
    assert s.parameters == ["drain_spacing_m", "soft_clay_cv_factor"]
    assert s.outputs[:2] == ["settlement_day_150_m", "final_settlement_m"]
    v = s.variants
    assert list(v.columns) == ["variant", "status"] + s.parameters + s.outputs
    assert v["variant"].tolist() == [1, 2, 3, 4, 5, 6] and set(v["status"]) == {"done"}
    assert list(s.summary["output"]) == s.outputs and (s.summary["variants"] == 6).all()
    # The study's outputs (10 significant digits) against the variants' result files read here.
    for row in v.itertuples():
        r = s.result(row.variant)
        assert row.final_settlement_m == pytest.approx(r.point_final_settlement(0), rel=1e-9)
        assert row.settlement_day_150_m == pytest.approx(r.point_total_settlement(0)[150], rel=1e-9)
        assert row.stage_2_start_day == r.stages.start_day[1]
    values = [e["values"] for e in s.manifest["variants"]]
    assert np.allclose(v[s.parameters].to_numpy(), values, rtol=1e-9)


def test_without_pandas_the_tables_are_record_arrays(study_folder):
    s = consol1d.read_study(study_folder, pandas=False)
    assert isinstance(s.variants, np.recarray)
    assert s.variants.variant.tolist() == [1, 2, 3, 4, 5, 6] and set(s.variants.status) == {"done"}
    assert s.variants.final_settlement_m.dtype == np.float64
    assert s.failures is not None and len(s.failures) == 0


def test_a_folder_without_a_manifest(tmp_path):
    with pytest.raises(FileNotFoundError, match="no manifest"):
        consol1d.read_study(tmp_path)


def test_per_variant_extracts_of_a_study_that_keeps_outputs(tmp_path):
    """A folder as a study keeping outputs leaves it: variant 1 with its extract of two points' curves, its
    result file deleted; variant 2 not run."""
    manifest = {"format": "consol1d-study manifest 2", "keep": "outputs",
                "study": {"outputs": [{"name": "final_m", "kind": "final_settlement", "point": 7}]},
                "parameters": [{"name": "f", "scale": "/x"}],
                "variants": [{"variant": n, "folder": f"v000{n}", "input": f"v000{n}/input.in",
                              "result": f"v000{n}/r_t.GNP", "values": [1.0]} for n in (1, 2)]}
    (tmp_path / "manifest.json").write_text(json.dumps(manifest))
    (tmp_path / "v0001").mkdir()
    (tmp_path / "v0001" / "extract.csv").write_text("day,point_7,point_9\n0,0,0\n5,0.1234567890123457,\n10,0.25,0.5\n")
    (tmp_path / "v0001" / "status.json").write_text(json.dumps({"exit_status": "0", "keep": "outputs"}))
    for pandas in (True, False):
        s = consol1d.read_study(tmp_path, pandas=pandas)
        assert s.variants is None and sorted(s.extracts) == [1] and s.extract(2) is None
        assert s.status(1)["keep"] == "outputs"
        e = s.extracts[1]
        assert list(e["day"]) == [0, 5, 10] and e["point_7"][1] == 0.1234567890123457
        assert np.isnan(e["point_9"][1])
        days, numbers, values = s.curves(7)
        assert days.tolist() == [0, 5, 10] and numbers.tolist() == [1, 2]
        assert values[0].tolist() == [0.0, 0.1234567890123457, 0.25] and np.isnan(values[1]).all()
        with pytest.raises(FileNotFoundError, match='kept its outputs and extract only'):
            s.result(1)
