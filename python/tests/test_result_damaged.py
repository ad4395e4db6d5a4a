"""Damaged, foreign, over-written and settled files: the Python reader gives the C++ reader's verdict (the same
message, naming the same offset) and never a wrong array."""

import json
import struct
import subprocess

import pytest

import consol1d
from conftest import FIXTURES
from test_result_values import check_against_dump

# The minimal fixture: S = 1, T = 366, P = 1, L = 1, E = 1, M = 2, I = 0, one sublayer under the point and one
# in the element. From the layout: H = 472 + 16 + 8 + 12 + 4 + 40 + 20 + 20 = 592; point curves 8*366*3 = 8784
# bytes, point results 8 + 24 = 32, element curves 8*366*2 = 5856, element results 16 + 24 + 8 + 24 = 72, so the
# stage block starts at 15336; the file ends at 15504 (one embankment entry: 144 + 12 bytes, closing 12).
H, STAGE_BLOCK, END = 592, 15336, 15504


def cut(n):
    return lambda b: b[:n]


def put(fmt, at, value):
    return lambda b: b[:at] + struct.pack(fmt, value) + b[at + struct.calcsize(fmt):]


# name, damage, block options, verdict (format | incomplete | ok | ambiguous | usage), what the message names
CASES = [
    ("empty", cut(0), {}, "format", "0 bytes, shorter than the 444-byte header"),
    ("cut in the header", cut(100), {}, "format", "100 bytes, shorter than the 444-byte header"),
    ("cut before the model block", cut(443), {}, "format", "443 bytes"),
    ("cut in the counts", cut(446), {}, "format", "item StageCount (1 x 4 bytes at byte 444)"),
    ("cut in the element geometry", cut(H - 1), {}, "format", "item ElementSublayerLayer (1 x 4 bytes at byte 588)"),
    ("cut after the geometry", cut(H), {}, "incomplete", f"ends at byte {H} of {H}"),
    ("cut in the point curves", cut(H + 4000), {}, "incomplete", f"ends at byte {H} of {H + 4000}"),
    ("cut at the stage block", cut(STAGE_BLOCK), {}, "incomplete", f"of {STAGE_BLOCK}"),
    ("cut before the closing bytes", cut(END - 12), {}, "incomplete", f"of {END - 12}"),
    ("cut in the closing bytes", cut(END - 1), {}, "incomplete", f"of {END - 1}"),
    ("negative stage count", put("<i", 444, -1), {}, "format", "item StageCount = -1 is negative"),
    ("huge point count", put("<i", 452, 0x7FFFFFFF), {}, "format", "item CalcPointId (2147483647 x 4 bytes at byte 488)"),
    ("negative sublayer count", put("<i", 544, -3), {}, "format", "item SublayerCount(1) = -3 is negative"),
    ("huge time point count", put("<i", 448, 0x7FFFFFFF), {}, "incomplete", f"ends at byte {H}"),
    ("no embankments but an entry", put("<i", 460, 0), {}, "incomplete", ""),
    ("lead value", put("<i", 0, 114), {}, "format", "the int32 at byte 0 is 114, expected 115"),
    ("lead tag", lambda b: b[:4] + b"DPBX" + b[8:], {}, "format", 'the tag at byte 4 is "DPBX", expected "DPBM"'),
    ("header end", put("<q", 436, 108), {}, "format", "the int64 at byte 436 is 108, expected 107"),
    ("foreign text", lambda b: b"consol1d is not a result file\n" * 20, {}, "format", "the int32 at byte 0 is"),
    ("trailing bytes", lambda b: b + b"\xab" * 100, {}, "ok", ""),
    ("options that fit", lambda b: b, {"point_curves": True, "element_results": True}, "ok", ""),
    ("options against the file", lambda b: b, {"point_curves": False, "point_results": False}, "incomplete",
     "for the blocks given"),
    ("curves without results", lambda b: b, {"element_curves": True, "element_results": False}, "usage",
     "curves of a kind are written only together with its result block"),
]

OPTION_FLAGS = {"point_curves": "--point-curves", "point_results": "--point-results",
                "element_curves": "--element-curves", "element_results": "--element-results"}


def cxx_verdict(tool, path, options):
    """Exit status, standard error and JSON of ``consol1d-result dump`` on the file."""
    args = [tool, "dump", str(path)]
    for key, value in options.items():
        args += [OPTION_FLAGS[key], "yes" if value else "no"]
    done = subprocess.run(args, capture_output=True)
    try:
        doc = json.loads(done.stdout)
    except ValueError:
        doc = None
    return done.returncode, done.stderr.decode("latin-1").strip(), doc


@pytest.fixture(scope="module")
def minimal_bytes(fixture_results):
    data = fixture_results["minimal"].read_bytes()
    assert len(data) == END
    return data


@pytest.mark.parametrize("name,damage,options,verdict,names", CASES, ids=[c[0] for c in CASES])
def test_damaged_file_gets_the_cxx_verdict(tools, minimal_bytes, tmp_path, name, damage, options, verdict, names):
    path = tmp_path / "damaged.GNP"
    path.write_bytes(damage(minimal_bytes))
    status, err, doc = cxx_verdict(tools["consol1d-result"], path, options)
    if verdict == "format":
        assert status == 1 and err.startswith("consol1d-result: error: ")
        with pytest.raises(consol1d.ResultFormatError) as e:
            consol1d.read_result(path, **options)
        assert str(e.value) == err[len("consol1d-result: error: "):]
        assert names in str(e.value)
    elif verdict == "incomplete":
        assert status == 1 and err.startswith(f"consol1d-result: {path}: incomplete result file")
        with pytest.raises(consol1d.ResultFormatError) as e:
            consol1d.read_result(path, **options)
        assert str(e.value) == err[len(f"consol1d-result: {path}: "):]
        assert names in str(e.value)
        kept = consol1d.read_result(path, incomplete="keep", **options)
        assert not kept.complete
        check_against_dump(kept, doc)
    elif verdict == "usage":
        assert status == 2 and err == f"consol1d-result: usage error: {names}"
        with pytest.raises(ValueError, match=names):
            consol1d.read_result(path, **options)
    else:
        assert status == 0 and err == ""
        check_against_dump(consol1d.read_result(path, **options), doc)


def test_a_shorter_run_over_an_older_file(tools, fixture_results, minimal_bytes, tmp_path):
    """A run without the element analysis over the file of one with it: the newer file ends before the older
    stage block, whose intact tail fits a longer layout too."""
    model = consol1d.Model.load(FIXTURES / "minimal.json")
    model["options"]["element_analysis_on"] = 0
    newer = consol1d.run(model, workdir=tmp_path / "run").result_path.read_bytes()
    path = tmp_path / "overwritten.GNP"
    path.write_bytes(newer + minimal_bytes[len(newer):])

    status, err, doc = cxx_verdict(tools["consol1d-result"], path, {})
    assert status == 0 and "2 block layouts fit this file" in err
    with pytest.raises(consol1d.ResultFormatError, match="ambiguous result file: 2 block layouts fit"):
        consol1d.read_result(path)
    with pytest.warns(UserWarning, match="2 block layouts fit this file; taking the one that ends first"):
        first = consol1d.read_result(path, ambiguous="first")
    check_against_dump(first, doc)
    assert first.trailing_bytes == END - len(newer)
    assert first.blocks == consol1d.result.Blocks(True, True, False, False)

    settled = consol1d.read_result(path, element_results=False)
    status, err, doc = cxx_verdict(tools["consol1d-result"], path, {"element_results": False})
    assert status == 0 and err == "" and not settled.ambiguous
    check_against_dump(settled, doc)


def test_every_cut_and_every_damaged_byte_is_a_result_or_a_format_error(minimal_bytes):
    # Every byte of the header, model block, geometry and stage block; a sample of the curves between.
    places = list(range(0, H + 8)) + list(range(H + 8, STAGE_BLOCK, 97)) + list(range(STAGE_BLOCK, END))
    for size in places:
        with pytest.raises(consol1d.ResultFormatError):
            consol1d.read_result(minimal_bytes[:size])
    for at in places:
        damaged = minimal_bytes[:at] + b"\xff" + minimal_bytes[at + 1:]
        try:
            consol1d.read_result(damaged, ambiguous="first")
        except consol1d.ResultFormatError:
            pass


@pytest.mark.parametrize("name", ["missing.GNP", "folder.GNP"])
def test_an_unreadable_path_gets_the_cxx_message(tools, tmp_path, name):
    (tmp_path / "folder.GNP").mkdir()
    status, err, _ = cxx_verdict(tools["consol1d-result"], tmp_path / name, {})
    assert status == 1 and name in err
    with pytest.raises(consol1d.ResultFormatError) as e:
        consol1d.read_result(tmp_path / name)
    assert str(e.value) == err[len("consol1d-result: error: "):]


def synthetic_file_without_layers():
    """A result file written by hand from the layout: S = 1, T = 3, P = 1 with one sublayer, no layers,
    embankments, materials or improvements; point curves and results. H = 472 + 16 + 8 + 20 = 516."""
    i32 = lambda *v: struct.pack(f"<{len(v)}i", *v)  # noqa: E731
    f64 = lambda *v: struct.pack(f"<{len(v)}d", *v)  # noqa: E731
    header = i32(115) + b"DPBM" + i32(0, 2, 1, 0, 4) + bytes(400) + i32(8) + b"RCHD" + struct.pack("<q", 107)
    model = i32(1, 3, 1, 0, 0, 0, 0) + i32(0, 10, 1) + i32(11) + i32(21) + i32(1) + f64(0.0, -5.0) + i32(0)
    curves = f64(0.0, 0.1, 0.2, 0.0, 0.5, 1.0, 0.0, 0.5, 1.0)
    results = f64(40.0, 30.0, 30.0, 0.2)
    stage_block = i32(0) + f64(*range(7)) + f64(0.01) + i32(0) * 5
    return header + model + curves + results + stage_block + b"RCHD" + bytes([255] * 4 + [0] * 4)


def test_blocks_of_zero_bytes_are_reported_absent(tools, tmp_path):
    path = tmp_path / "no-layers.GNP"
    path.write_bytes(synthetic_file_without_layers())
    r = consol1d.read_result(path)
    # The element blocks of a model without layers have no bytes: the layouts with them decode the same data
    # as the one without, so they count as one, reported without them.
    assert r.after_header == 516 and r.blocks == consol1d.result.Blocks(True, True, False, False)
    assert not r.ambiguous and r.layout.stage_block == 516 + 72 + 32
    assert r.point_curves[0, 0, 0, :, 2].tolist() == [0.2, 1.0, 1.0] and r.element_curves is None
    status, err, doc = cxx_verdict(tools["consol1d-result"], path, {})
    assert status == 0 and err == ""
    check_against_dump(r, doc)
