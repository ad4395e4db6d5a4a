"""Model (load, edit, save, build) and run (completed runs and the documented errors), and where the binaries
are found."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import consol1d
from conftest import EXAMPLE, FIXTURES, REPO


def test_the_example_round_trips_byte_for_byte_through_build(tools, tmp_path):
    subprocess.run([tools["consol1d-model"], "build", str(EXAMPLE), "-o", str(tmp_path / "direct.in")], check=True)
    saved = consol1d.Model.load(EXAMPLE).save(tmp_path / "saved.json")
    consol1d.Model.load(saved).build(tmp_path / "through.in")
    assert (tmp_path / "through.in").read_bytes() == (tmp_path / "direct.in").read_bytes()
    # save writes the layout of the model tool's own JSON writer: its output reads back and saves unchanged.
    shown = tmp_path / "shown.json"
    subprocess.run([tools["consol1d-model"], "show", str(tmp_path / "direct.in"), "-o", str(shown)], check=True)
    assert consol1d.Model.load(shown).to_json() == shown.read_text()


def test_items_edit_the_model_and_comments_are_read(tmp_path):
    text = EXAMPLE.read_text().replace('"title": "example",', '"title": "example", // the model title\n/* a block\n comment */')
    (tmp_path / "commented.json").write_text(text)
    m = consol1d.Model.load(tmp_path / "commented.json")
    assert m["title"] == "example" and "curves" in m
    variant = m.copy()
    variant["options"]["method_switch"] = 2
    assert m["options"]["method_switch"] == 1
    assert variant.result_file_name == "two-clay-layers_example.GNP"


@pytest.mark.parametrize("text,message", [
    ('{"title": 3}', "/title: expected a string, found the integer 3"),
    ('{"title": ', "not valid JSON"),
])
def test_a_model_the_tool_refuses_raises_model_error(tmp_path, text, message):
    (tmp_path / "bad.json").write_text(text)
    with pytest.raises(consol1d.ModelError, match=message):
        consol1d.Model.load(tmp_path / "bad.json").build(tmp_path / "bad.in")
    assert not (tmp_path / "bad.in").exists()


def test_a_completed_run_gives_its_result_console_and_time(tmp_path):
    run = consol1d.run(consol1d.Model.load(FIXTURES / "minimal.json"), workdir=tmp_path, threads=1)
    assert run.status == 0 and run.wall_time > 0
    assert "1-D CONSOLIDATION ANALYSIS HAS BEEN COMPLETED." in run.console
    assert run.result_path == tmp_path / "minimal_minimal.GNP" and run.result.complete
    # One clay layer under a 3 m embankment: the settlement grows from 0 on day 0 to its final value.
    total = run.result.point_total_settlement(0)
    assert total[0] == 0.0 and total[-1] > 0.1 and (np.diff(total) >= 0).all()


def test_a_run_ending_with_the_stop_marker_is_completed(tmp_path):
    model = consol1d.Model.load(FIXTURES / "minimal.json")
    model["end_marker"] = "STOP_PROG"
    run = consol1d.run(model)
    assert run.status == 60 and run.result.complete


def test_an_input_file_runs_where_it_lies_and_a_stale_result_is_replaced(tools, tmp_path):
    subprocess.run([tools["consol1d-model"], "build", str(FIXTURES / "minimal.json"), "-o", str(tmp_path / "m.in")],
                   check=True)
    (tmp_path / "minimal_minimal.GNP").write_bytes(b"x" * 100000)  # an older, longer file of the same name
    run = consol1d.run(tmp_path / "m.in")
    assert run.result_path == tmp_path / "minimal_minimal.GNP"
    assert run.result.trailing_bytes == 0


def test_the_input_check_raises_input_check_error(tmp_path):
    model = consol1d.Model.load(FIXTURES / "no-points.json")
    with pytest.warns(UserWarning, match="input check will stop the run"):
        with pytest.raises(consol1d.InputCheckError) as e:
            consol1d.run(model, workdir=tmp_path)
    assert e.value.lines == ["????????????????? INPUT ERROR", "There Should Be More Than One Calculation Point"]
    assert e.value.run.status == 0 and not list(tmp_path.glob("*.GNP"))


def test_a_failed_run_raises_solver_error_with_the_solver_line(tools, tmp_path):
    subprocess.run([tools["consol1d-model"], "build", str(FIXTURES / "minimal.json"), "-o", str(tmp_path / "m.in")],
                   check=True)
    (tmp_path / "cut.in").write_bytes((tmp_path / "m.in").read_bytes()[:600])
    with pytest.raises(consol1d.SolverError) as e:
        consol1d.run(tmp_path / "cut.in")
    assert e.value.status == 3 and e.value.line.startswith("consol1d: input read error: ")
    assert "end of file" in e.value.line and e.value.line in str(e.value)
    with pytest.raises(consol1d.SolverError) as e:
        consol1d.run(tmp_path / "m.in", threads=0)
    assert e.value.status == 2 and "CONSOL1D_THREADS" in e.value.line


def test_binaries_come_from_consol1d_bin_then_the_path_then_the_checkout(monkeypatch, tmp_path):
    build = REPO / "build" / "release"
    monkeypatch.setenv("CONSOL1D_BIN", str(build))
    assert consol1d.find_tool("consol1d-model") == str(build / "tools" / "model" / "consol1d-model")
    monkeypatch.setenv("CONSOL1D_BIN", str(tmp_path))
    with pytest.raises(consol1d.ToolNotFoundError, match=f"consol1d is not in CONSOL1D_BIN={tmp_path}"):
        consol1d.find_tool("consol1d")
    monkeypatch.delenv("CONSOL1D_BIN")
    on_path = tmp_path / "bin"
    on_path.mkdir()
    (on_path / "consol1d").symlink_to(build / "consol1d")
    monkeypatch.setenv("PATH", f"{on_path}{os.pathsep}/usr/bin:/bin")
    assert consol1d.find_tool("consol1d") == str(on_path / "consol1d")
    assert Path(consol1d.find_tool("consol1d-result")) == build / "tools" / "result" / "consol1d-result"
