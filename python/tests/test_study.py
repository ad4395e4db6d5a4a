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
