"""The Python reader decodes every value of real result files exactly as ``consol1d-result dump`` does: the same
bits for every real (the dump's null, its spelling of NaN and infinity, stands for a non-finite value), the same
integers, the same block layout."""

import io
import json
import subprocess
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

import consol1d
from conftest import JOBS


def reals(expected, actual, where):
    """Every value of the dump's list equals the reader's bit for bit; null stands for NaN or infinity."""
    e = np.array(expected, dtype=np.float64).ravel()
    a = np.asarray(actual, dtype=np.float64).ravel()
    assert e.shape == a.shape, where
    null = np.isnan(e)  # only null parses to NaN: JSON has no NaN literal
    assert not np.isfinite(a[null]).any(), f"{where}: a finite value where the dump has null"
    same = e[~null].view(np.int64) == a[~null].view(np.int64)
    assert same.all(), f"{where}: first difference at {np.flatnonzero(~same)[:1]}"


def check_against_dump(r, dump):
    f, m, c = dump["file"], dump["model"], r.counts
    assert (f["size"], f["complete"], f["result_file_pos_after_header"], f["ambiguous"], f["trailing_bytes"]) == \
        (r.size, r.complete, r.after_header, r.ambiguous, r.trailing_bytes)

    def offsets(layout):
        return [layout.point_curves, layout.point_results, layout.element_curves, layout.element_results,
                layout.stage_block, layout.closing_tag, layout.end]
    assert [list(x.values()) for x in f["fitting_layouts"]] == [offsets(x) for x in r.candidates]
    assert list(f["blocks"].values()) == list(r.blocks) if r.complete else "blocks" not in f and r.blocks is None
    h = dump["header"]
    assert (h["unit_code_a"], h["unit_code_b"], h["time_unit_code"], h["reserved_words"], h["reserved_area_zero"]) \
        == (r.header.unit_code_a, r.header.unit_code_b, r.header.time_unit_code, list(r.header.reserved_words),
            r.header.reserved_area_zero)
    assert list(m["counts"].values()) == list(c)
    assert [[s["id"], s["start_day"], s["end_day"], s["code"]] for s in m.get("stages", [])] == \
        np.stack([r.model.stage_id, r.model.stage_start_day_as_read, r.model.stage_end_day,
                  r.model.stage_code], axis=1).tolist()
    for p, point in enumerate(m.get("calc_points", [])):
        assert point["id"] == r.model.point_id[p]
        subs = point["sublayers"]
        assert len(subs) == r.model.sublayer_count[p]
        n = len(subs)
        reals([[s["top"], s["bottom"]] for s in subs],
              np.stack([r.model.sublayer_top[p, :n], r.model.sublayer_bottom[p, :n]], axis=1), f"point {p} sublayers")
        assert [s["layer"] for s in subs] == r.model.sublayer_layer[p, :n].tolist()
        assert np.isnan(r.model.sublayer_top[p, n:]).all() and not r.model.sublayer_layer[p, n:].any()
    for e, layer in enumerate(m.get("layers", [])):
        assert (layer["id"], layer["improvement_id"]) == (r.model.layer_id[e], r.model.layer_improvement_id[e])
        subs = layer["element_sublayers"]
        n = len(subs)
        assert n == r.model.element_sublayer_count[e]
        reals([[s["top"], s["bottom"]] for s in subs],
              np.stack([r.model.element_sublayer_top[e, :n], r.model.element_sublayer_bottom[e, :n]], axis=1),
              f"element {e} sublayers")
        assert [s["layer"] for s in subs] == r.model.element_sublayer_layer[e, :n].tolist()
    materials = m.get("materials", [])
    assert [x["id"] for x in materials] == r.model.material_id.tolist()
    reals([[x["cu_initial"], x["phi_initial"]] for x in materials],
          np.stack([r.model.material_cu_initial, r.model.material_phi_initial], axis=1), "materials")
    assert m["embankment_ids"] == r.model.embankment_id.tolist()
    assert m["improvement_ids"] == r.model.improvement_id.tolist()
    if not r.complete:
        assert f["problem"] == r.problem
        return

    assert ("point_results" in dump) == r.blocks.point_results
    for p, point in enumerate(dump.get("point_results", [])):
        pr = r.point_results
        for j, sub in enumerate(point["sublayers"]):
            where = f"point {p} sublayer {j}"
            reals(sub["initial_stress"], pr.initial_stress[p, j], where)
            reals(sub["stress_total"], pr.stress_total[p, j], where)
            reals(sub["cum_stress"], pr.cum_stress[p, j], where)
            reals(sub["cum_final_settlement_by_stage"], pr.cum_final_settlement_by_stage[p, j], where)
            assert ("curves" in sub) == r.blocks.point_curves
            for k, curve in enumerate(sub.get("curves", [])):
                reals([curve["settlement"], curve["ratio_active_stage"], curve["ratio_last_stage"]],
                      r.point_curves[p, j, k], f"{where} curve stage {k}")
    assert ("element_results" in dump) == r.blocks.element_results
    for e, element in enumerate(dump.get("element_results", [])):
        er = r.element_results
        reals([element["cu_base"], element["phi_first"]], [er.cu_base[e], er.phi_first[e]], f"element {e}")
        reals([element["cu_by_stage"], element["phi_by_stage"], element["stage_degree"]],
              [er.cu_by_stage[e], er.phi_by_stage[e], er.stage_degree[e]], f"element {e}")
        for j, sub in enumerate(element["sublayers"]):
            where = f"element {e} sublayer {j}"
            reals(sub["initial_stress"], er.initial_stress[e, j], where)
            reals([sub["stress_total"], sub["cum_stress"], sub["cum_final_settlement_by_stage"]],
                  [er.stress_total[e, j], er.cum_stress[e, j], er.cum_final_settlement_by_stage[e, j]], where)
            assert ("curves" in sub) == r.blocks.element_curves
            if "curves" in sub:
                reals([sub["curves"]["settlement"], sub["curves"]["ratio"]], r.element_curves[e, j], where)
    sb, st = dump["stage_block"], r.stages
    assert sb["start_days"] == st.start_day.tolist()
    kinds = [("embankments", "thickness"), ("point_loads", "value"), ("line_loads", "value"),
             ("strip_loads", "value"), ("rect_loads", "value")]
    for p, point in enumerate(sb.get("points", [])):
        for j, sub in enumerate(point["sublayers"]):
            reals(sub["drain_factors"], st.drain_factors[p, j], f"point {p} sublayer {j} drain factors")
            reals(sub["secondary_settlement"], st.secondary_settlement[p, j], f"point {p} sublayer {j}")
        for s, stage in enumerate(point["stages"]):
            for key, size in kinds:
                numbers, values = getattr(st, key).entries(p, s)
                assert [x["number"] for x in stage[key]] == numbers.tolist()
                reals([x[size] for x in stage[key]], values, f"point {p} stage {s} {key}")
    for e, element in enumerate(sb.get("elements", [])):
        for j, sub in enumerate(element["sublayers"]):
            reals(sub["drain_factors"], st.element_drain_factors[e, j], f"element {e} sublayer {j} drain factors")
    piles = sb.get("pile_summary", [])
    reals([[x["area_ratio"], x["clay_stress_factor"], x["sand_stress_factor"]] for x in piles], st.pile_summary,
          "pile summary")


def dump_of(result_tool, path):
    done = subprocess.run([result_tool, "dump", str(path)], capture_output=True, text=True)
    return json.loads(done.stdout)


def check_files(tools, paths):
    with ThreadPoolExecutor(JOBS) as pool:
        dumps = list(pool.map(lambda p: dump_of(tools["consol1d-result"], p), paths))
    for path, dump in zip(paths, dumps):
        try:
            check_against_dump(consol1d.read_result(path), dump)
        except AssertionError as e:
            raise AssertionError(f"{path}: {e}") from e


def test_fixture_results_decode_as_the_dump(tools, fixture_results):
    assert {"minimal", "two-clay-layers", "all-loads", "method2-clay-on-sand"} <= set(fixture_results)
    check_files(tools, list(fixture_results.values()))


def test_generated_results_decode_as_the_dump(tools, generated_results):
    written = [(case, m, path) for case, m, path in generated_results if path is not None]
    assert len(written) >= 100
    # The models cover what the reader must lay out: both methods, element curves and results, drains and
    # piles (their factors and summary), stage targets, ragged sublayer counts.
    gen3 = [m for (generator, _, _), m, _ in written if generator == "gen3"]
    assert {m["options"]["method"] for m in gen3} == {1, 2}
    assert any(m["options"]["eon"] for m in gen3) and any(not m["options"]["pon"] for m in gen3)
    assert any(im["kind"] in (1, 4) for m in gen3 for im in m["improvements"])
    assert any(im["kind"] in (3, 6) for m in gen3 for im in m["improvements"])
    assert any(st.get("target", 0.0) > 1.0 for m in gen3 for st in m["stages"])
    check_files(tools, [path for _, _, path in written])


def test_ragged_sublayers_are_padded_and_uniform_ones_stay_views(fixture_results, generated_results):
    paths = list(fixture_results.values()) + [p for _, _, p in generated_results if p is not None]
    ragged = uniform = 0
    for path in paths:
        r = consol1d.read_result(path)
        if r.point_curve_rows is None or r.counts.calc_points == 0 or r.counts.stages == 0:
            continue
        counts = r.model.sublayer_count
        assert r.point_curves.shape[:2] == (counts.size, counts.max())
        if (counts == counts[0]).all():
            uniform += 1
            assert isinstance(r.point_curves, np.memmap) and np.shares_memory(r.point_curves, r.point_curve_rows)
        else:
            ragged += 1
            p = int(np.argmin(counts))
            assert np.isnan(r.point_curves[p, counts[p]:]).all()
    assert ragged and uniform


def test_to_pandas_gives_the_csv_tables(tools, fixture_results, tmp_path):
    for name in ("two-clay-layers", "all-loads", "method2-clay-on-sand"):
        path = fixture_results[name]
        folder = tmp_path / name
        subprocess.run([tools["consol1d-result"], "csv", str(path), "--what", "all", "-o", str(folder)], check=True)
        frames = consol1d.read_result(path).to_pandas()
        assert sorted(frames) == sorted(p.stem for p in folder.glob("*.csv"))
        for table, frame in frames.items():
            text = (folder / f"{table}.csv").read_text()
            expected = pd.read_csv(io.StringIO(text), float_precision="round_trip")
            assert list(frame.columns) == list(expected.columns), table
            assert len(frame) == len(expected), table
            for column in frame.columns:
                got, want = frame[column].to_numpy(), expected[column].to_numpy()
                if want.dtype.kind == "f" or got.dtype.kind == "f":
                    reals(np.where(pd.isna(want), np.nan, want).astype(float), got.astype(float), f"{table}.{column}")
                else:
                    assert got.tolist() == want.tolist(), f"{table}.{column}"


def test_a_missing_table_names_what_the_file_lacks(fixture_results):
    r = consol1d.read_result(fixture_results["minimal"])
    with pytest.raises(KeyError, match="not a table"):
        r.to_pandas("curves")


def test_ids_give_positions(fixture_results):
    r = consol1d.read_result(fixture_results["example"])
    assert r.model.point_id.tolist() == [1, 2] and r.model.point_index(2) == 1
    assert r.model.element_index(int(r.model.layer_id[3])) == 3 and r.model.stage_index(2) == 1
    with pytest.raises(KeyError, match="no calculation point has id 5; the ids are 1, 2"):
        r.model.point_index(5)
    r.model.point_id = np.array([7, 7], dtype=np.int32)
    with pytest.raises(KeyError, match=r"2 calculation points have id 7 \(positions 0, 1\)"):
        r.model.point_index(7)
