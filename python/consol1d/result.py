"""Reader of the solver's binary result file (``.GNP``), from the file's own bytes.

The layout is that of docs/result-format.md. The file records neither which optional blocks (point curves,
point results, element curves, element results) a run wrote nor where they begin, and a run does not shorten an
older, longer file it overwrites. The reader therefore tries every consistent set of optional blocks, parses the
variable-size stage block where each set puts it and accepts a set when the closing tag and bytes follow exactly
where that parse ends, as the C++ reader (src/output/result_reader.cpp) does, with the same answers and messages.

Positions in the arrays are 0-based (point p, sublayer j, stage s, time point i = day i); the ids of the model
stand beside them (``model.point_id[p]``). Per-sublayer arrays are padded to the largest sublayer count with NaN
(integer arrays with 0); ``*_rows`` arrays keep the file's flat order of sublayer rows.
"""

import errno
import os
from collections import namedtuple
from dataclasses import dataclass

import numpy as np

from .errors import ResultFormatError

__all__ = ["read_result", "Result", "Blocks", "Layout", "ResultFormatError"]

_INT64_MAX = 2**63 - 1
_HEADER_SIZE = 444
_CLOSING = b"RCHD" + bytes([0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0])
_I32 = np.dtype("<i4")
_I64 = np.dtype("<i8")
_F64 = np.dtype("<f8")

Blocks = namedtuple("Blocks", "point_curves point_results element_curves element_results")
Blocks.__doc__ = "Which optional blocks the accepted layout holds (bools)."
Layout = namedtuple(
    "Layout", "blocks point_curves point_results element_curves element_results stage_block closing_tag end")
Layout.__doc__ = "Byte offsets of the blocks of one layout; None for an absent block."
Counts = namedtuple("Counts", "stages time_points calc_points layers embankments materials improvements")
Counts.__doc__ = "The seven counts of the model block (S, T, P, L, E, M, I)."


def _sat(value):
    """Sizes built from corrupt counts saturate at the largest int64, as the C++ reader's arithmetic does."""
    return min(value, _INT64_MAX)


class _Cursor:
    """Bounds-checked little-endian reading from the file image; a failure names the block, the item, the byte
    offset and the file size."""

    def __init__(self, buf, pos, block):
        self.buf = buf
        self.size = len(buf)
        self.pos = pos
        self.block = block

    def need(self, count, item_size, item):
        remaining = self.size - self.pos
        if count < 0 or remaining < 0 or count > remaining // item_size:
            raise ResultFormatError(
                f"result file: {self.block} item {item} ({count} x {item_size} bytes at byte {self.pos}) runs past "
                f"the end of the file ({self.size} bytes): the file is cut short or a count before it is wrong")

    def array(self, dtype, count, item, copy=True):
        """count items in file order; a copy unless copy is False (then a view of the file, memmap included)."""
        count = _sat(count)
        self.need(count, dtype.itemsize, item)
        start = self.pos
        self.pos += count * dtype.itemsize
        view = self.buf[start:self.pos].view(dtype)
        return view.copy() if copy else view

    def scalar(self, dtype, item):
        return self.array(dtype, 1, item)[0].item()

    def skip(self, dtype, count, item):
        count = _sat(count)
        self.need(count, dtype.itemsize, item)
        self.pos += count * dtype.itemsize


def _non_negative(value, item, block):
    if value < 0:
        raise ResultFormatError(f"result file: {block} item {item} = {value} is negative")


def _pad(flat, counts, fill):
    """Rows of flat (one per sublayer, entities in order) as an (entities, largest count, ...) array."""
    counts = np.asarray(counts, dtype=np.int64)
    width = int(counts.max()) if counts.size else 0
    out = np.full((counts.size, width) + flat.shape[1:], fill, dtype=flat.dtype)
    out[np.arange(width)[None, :] < counts[:, None]] = flat
    return out


def _padded_view(flat, counts, fill):
    """As _pad, but a reshaped view of flat (no copy) when every entity has the same count."""
    counts = np.asarray(counts, dtype=np.int64)
    if counts.size and (counts == counts[0]).all():
        return flat.reshape((counts.size, int(counts[0])) + flat.shape[1:])
    return _pad(flat, counts, fill)


@dataclass
class Header:
    """The fixed header (bytes 0..443)."""

    lead_value: int
    lead_tag: str
    reserved_words: tuple  # the int32 at 8 and at 20
    unit_code_b: int
    unit_code_a: int
    time_unit_code: int
    reserved_area_zero: bool  # the 400 bytes at 28..427
    tag_length: int
    header_tag: str
    header_end: int


def _tag_text(raw):
    return raw.decode("latin-1")


def _decode_header(buf):
    if len(buf) < _HEADER_SIZE:
        raise ResultFormatError(
            f"not a result file: {len(buf)} bytes, shorter than the {_HEADER_SIZE}-byte header")
    head = bytes(buf[:_HEADER_SIZE])
    i32 = lambda at: int.from_bytes(head[at:at + 4], "little", signed=True)  # noqa: E731
    h = Header(i32(0), _tag_text(head[4:8]), (i32(8), i32(20)), i32(12), i32(16), i32(24), not any(head[28:428]),
               i32(428), _tag_text(head[432:436]), int.from_bytes(head[436:444], "little", signed=True))
    checks = [(h.lead_value == 115, "the int32 at byte 0", str(h.lead_value), "115"),
              (h.lead_tag == "DPBM", "the tag at byte 4", f'"{h.lead_tag}"', '"DPBM"'),
              (h.tag_length == 8, "the int32 at byte 428", str(h.tag_length), "8"),
              (h.header_tag == "RCHD", "the tag at byte 432", f'"{h.header_tag}"', '"RCHD"'),
              (h.header_end == 107, "the int64 at byte 436", str(h.header_end), "107")]
    for ok, what, found, expected in checks:
        if not ok:
            raise ResultFormatError(f"not a result file: {what} is {found}, expected {expected}")
    return h


class ModelBlock:
    """The model block and the element geometry.

    Per stage (S,): ``stage_id``, ``stage_start_day_as_read``, ``stage_end_day``, ``stage_code`` (> 0 load,
    < 0 removal). Ids: ``point_id`` (P,), ``layer_id`` (L,), ``embankment_id`` (E,), ``material_id`` (M,),
    ``improvement_id`` (I,), ``layer_improvement_id`` (L,; 0 = none). Materials (M,): ``material_cu_initial``,
    ``material_phi_initial`` (degrees).
    Sublayers under the points: ``sublayer_count`` (P,); ``sublayer_top``, ``sublayer_bottom`` (P, n) padded
    with NaN; ``sublayer_layer`` (P, n) padded with 0. The same for the soil elements: ``element_sublayer_count``
    (L,), ``element_sublayer_top``/``_bottom``/``_layer`` (L, m).
    File order: ``sublayer_elevation_rows`` (N, 2) top/bottom, ``sublayer_layer_rows`` (N,),
    ``sublayer_rows_before`` (P,); ``element_sublayer_*_rows`` and ``element_sublayer_rows_before`` likewise.
    """

    def __init__(self, counts, raw):
        self.counts = counts
        table = raw["StageTable"].reshape(counts.stages, 3)
        self.stage_start_day_as_read = table[:, 0].copy()
        self.stage_end_day = table[:, 1].copy()
        self.stage_code = table[:, 2].copy()
        self.stage_id = raw["StageId"]
        self.point_id = raw["CalcPointId"]
        self.layer_id = raw["LayerId"]
        self.embankment_id = raw["EmbankmentId"]
        self.material_id = raw["MaterialId"]
        self.improvement_id = raw["ImprovementId"]
        self.layer_improvement_id = raw["layer improvement id"]
        self.material_cu_initial = raw["MaterialTable row 20"]
        self.material_phi_initial = raw["MaterialTable row 21"]
        self.sublayer_count = raw["SublayerCount"]
        self.sublayer_elevation_rows = raw["SublayerElevation"].reshape(-1, 2)
        self.sublayer_layer_rows = raw["SublayerLayer"]
        self.element_sublayer_count = raw["ElementSublayerCount"]
        self.element_sublayer_elevation_rows = raw["ElementSublayerElevation"].reshape(-1, 2)
        self.element_sublayer_layer_rows = raw["ElementSublayerLayer"]
        self.sublayer_rows_before = np.concatenate(([0], np.cumsum(self.sublayer_count, dtype=np.int64)))[:-1]
        self.element_sublayer_rows_before = np.concatenate(
            ([0], np.cumsum(self.element_sublayer_count, dtype=np.int64)))[:-1]
        self.sublayer_top = self.point_rows(self.sublayer_elevation_rows[:, 0], np.nan)
        self.sublayer_bottom = self.point_rows(self.sublayer_elevation_rows[:, 1], np.nan)
        self.sublayer_layer = self.point_rows(self.sublayer_layer_rows, 0)
        self.element_sublayer_top = self.element_rows(self.element_sublayer_elevation_rows[:, 0], np.nan)
        self.element_sublayer_bottom = self.element_rows(self.element_sublayer_elevation_rows[:, 1], np.nan)
        self.element_sublayer_layer = self.element_rows(self.element_sublayer_layer_rows, 0)

    @property
    def sublayer_rows(self):
        """N = n(1) + ... + n(P)."""
        return int(self.sublayer_count.sum(dtype=np.int64))

    @property
    def element_sublayer_rows(self):
        """Nm = m(1) + ... + m(L)."""
        return int(self.element_sublayer_count.sum(dtype=np.int64))

    def point_index(self, point_id):
        """Position (0-based) of the calculation point with this id."""
        return _position_of_id(self.point_id, point_id, "calculation point")

    def element_index(self, layer_id):
        """Position (0-based) of the soil element of the layer with this id."""
        return _position_of_id(self.layer_id, layer_id, "soil element")

    def stage_index(self, stage_id):
        """Position (0-based) of the stage with this id."""
        return _position_of_id(self.stage_id, stage_id, "stage")

    def point_row(self, p, j):
        """File row of sublayer j (0-based) of point p (0-based)."""
        return int(self.sublayer_rows_before[p]) + j

    def element_row(self, e, j):
        """File row of sublayer j (0-based) of soil element e (0-based)."""
        return int(self.element_sublayer_rows_before[e]) + j

    def point_rows(self, flat, fill=np.nan):
        """A per-row array of the point sublayers as (P, n, ...), padded with fill."""
        return _pad(np.asarray(flat), self.sublayer_count, fill)

    def element_rows(self, flat, fill=np.nan):
        """A per-row array of the element sublayers as (L, m, ...), padded with fill."""
        return _pad(np.asarray(flat), self.element_sublayer_count, fill)


def _position_of_id(ids, wanted, kind):
    """The one position holding the id; an id no entity or several hold is a KeyError naming the ids."""
    found = np.flatnonzero(ids == wanted)
    if found.size == 1:
        return int(found[0])
    if found.size > 1:
        raise KeyError(f"{found.size} {kind}s have id {wanted} (positions {', '.join(map(str, found.tolist()))}); "
                       "index them by position")
    listed = ", ".join(map(str, ids[:20].tolist())) + (f", ... ({ids.size} in all)" if ids.size > 20 else "")
    raise KeyError(f"no {kind} has id {wanted}; " + (f"the ids are {listed}" if ids.size else f"the file has no {kind}s"))


def _sublayer_counts(cur, entities, item, block, raw):
    counts = cur.array(_I32, entities, item)
    for k, value in enumerate(counts.tolist(), start=1):
        _non_negative(value, f"{item}({k})", block)
    raw[item] = counts
    return int(counts.sum(dtype=np.int64))


def _decode_model(buf):
    raw = {}
    cur = _Cursor(buf, _HEADER_SIZE, "model block")
    names = ["StageCount", "TimePointCount", "CalcPointCount", "LayerCount", "EmbankmentCount", "MaterialCount",
             "ImprovementCount"]
    values = []
    for name in names:
        value = cur.scalar(_I32, name)
        _non_negative(value, name, "model block")
        values.append(value)
    c = Counts(*values)
    s, p, l_, e, m, i = c.stages, c.calc_points, c.layers, c.embankments, c.materials, c.improvements
    for item, dtype, count in [("StageTable", _I32, 3 * s), ("StageId", _I32, s), ("CalcPointId", _I32, p),
                               ("LayerId", _I32, l_), ("EmbankmentId", _I32, e), ("MaterialId", _I32, m),
                               ("ImprovementId", _I32, i), ("layer improvement id", _I32, l_),
                               ("MaterialTable row 20", _F64, m), ("MaterialTable row 21", _F64, m)]:
        raw[item] = cur.array(dtype, count, item)
    n = _sublayer_counts(cur, p, "SublayerCount", "model block", raw)
    raw["SublayerElevation"] = cur.array(_F64, 2 * n, "SublayerElevation")
    raw["SublayerLayer"] = cur.array(_I32, n, "SublayerLayer")
    geo = _Cursor(buf, cur.pos, "element geometry block")
    nm = _sublayer_counts(geo, l_, "ElementSublayerCount", "element geometry block", raw)
    raw["ElementSublayerElevation"] = geo.array(_F64, 2 * nm, "ElementSublayerElevation")
    raw["ElementSublayerLayer"] = geo.array(_I32, nm, "ElementSublayerLayer")
    return c, ModelBlock(c, raw), n, nm, geo.pos


def _block_sizes(c, n, nm):
    s, t, l_ = c.stages, c.time_points, c.layers
    return {"point_curves": _sat(8 * t * 3 * s * n),
            "point_results": _sat(8 * n + 24 * s * n),
            "element_curves": _sat(8 * t * 2 * nm),
            "element_results": _sat(16 * l_ + 24 * s * l_ + 8 * nm + 24 * s * nm)}


_BLOCK_NAMES = Blocks._fields


def _candidate_sets(options):
    """Each kind is absent, results only, or curves and results, fewer blocks first. Curves of a kind come only
    with its result block; with both result blocks and no curve option, curves of both kinds or of neither."""
    pc, pr, ec, er = (options.get(name) for name in _BLOCK_NAMES)
    if (pc is True and pr is False) or (ec is True and er is False):
        raise ValueError("curves of a kind are written only together with its result block")
    curve_options = pc is not None or ec is not None
    sets = []
    for point_kind in range(3):
        for element_kind in range(3):
            b = Blocks(point_kind == 2, point_kind >= 1, element_kind == 2, element_kind >= 1)
            if any(options.get(name) is not None and options[name] != present for name, present in zip(_BLOCK_NAMES, b)):
                continue
            if not curve_options and b.point_results and b.element_results and b.point_curves != b.element_curves:
                continue
            sets.append(b)
    return sets


_LIST_NAMES = [("embankments", "StageEmbAtPoint"), ("point_loads", "StagePointLoadAtPoint"),
               ("line_loads", "StageLineLoadAtPoint"), ("strip_loads", "StageStripLoadAtPoint"),
               ("rect_loads", "StageRectLoadAtPoint")]


def _parse_stage_block(cur, c, n, nm, keep):
    """Parses the stage block at the cursor; with keep, returns its arrays (else only checks that it fits)."""
    s, p = c.stages, c.calc_points
    read = cur.array if keep else cur.skip
    out = {"start_day": read(_I32, s, "StageTable row 1"),
           "drain_factors": read(_F64, 7 * n, "DrainFactorStore"),
           "element_drain_factors": read(_F64, 7 * nm, "ElementDrainFactorStore"),
           "pile_summary": read(_F64, 3 * c.improvements, "PileSummary"),
           "secondary_settlement": read(_F64, n, "SecondarySettlement")}
    for key, name in _LIST_NAMES:
        count = cur.array(_I32, s * p, name + "Count")
        limit = c.embankments if key == "embankments" else None
        if count.size and (count.min() < 0 or (limit is not None and count.max() > limit)):
            raise ResultFormatError(f"result file: stage block item {name}Count out of range")
        total = int(count.sum(dtype=np.int64))
        if keep:
            out[key] = StageList(count.reshape(p, s), cur.array(_I32, total, name + "Id"),
                                 cur.array(_F64, total, name + "Value"))
        else:
            cur.skip(_I32, total, name + "Id")
            cur.skip(_F64, total, name + "Value")
    return out


def _fitting_layouts(buf, c, n, nm, h, options):
    sizes = _block_sizes(c, n, nm)
    fits = []
    for blocks in _candidate_sets(options):
        at = {}
        pos = h
        for name, present in zip(_BLOCK_NAMES, blocks):
            at[name] = None
            if present:
                at[name] = pos
                pos = _sat(pos + sizes[name])
        if pos > len(buf):
            continue
        cur = _Cursor(buf, pos, "stage block")
        try:
            _parse_stage_block(cur, c, n, nm, keep=False)
        except ResultFormatError:
            continue
        if bytes(buf[cur.pos:cur.pos + 12]) != _CLOSING:
            continue
        layout = Layout(blocks, at["point_curves"], at["point_results"], at["element_curves"],
                        at["element_results"], pos, cur.pos, cur.pos + 12)
        # Layouts placing the same non-empty blocks at the same offsets decode the same data; a block of zero
        # bytes cannot be told from an absent one.
        key = (pos,) + tuple(None if sizes[name] == 0 else getattr(layout, name) for name in _BLOCK_NAMES)
        if all(f[0] != key for f in fits):
            fits.append((key, layout))
    # The layout that ends first comes first: a longer one can fit only by reading an older file's tail.
    return [layout for _, layout in sorted(fits, key=lambda f: f[1].end)]


class StageList:
    """Per point and stage, the embankments (thickness) or loads (magnitude) acting on the point's line.

    ``count`` (P, S); ``number`` and ``value`` hold the entries of every (p, s) one after another, p outer and
    s inner (entity numbers are 1-based positions, not ids); ``start`` (P, S) is where the entries of (p, s)
    begin in them.
    """

    def __init__(self, count, number, value):
        self.count = count
        self.number = number
        self.value = value
        self.start = (np.cumsum(count.ravel(), dtype=np.int64) - count.ravel()).reshape(count.shape)

    def entries(self, p, s):
        """(numbers, values) of point p and stage s (0-based)."""
        a = int(self.start[p, s])
        b = a + int(self.count[p, s])
        return self.number[a:b], self.value[a:b]


class PointResults:
    """The point result block. ``initial_stress`` (P, n); ``stress_total``, ``cum_stress`` and
    ``cum_final_settlement_by_stage`` (P, n, S): point, sublayer, stage, padded with NaN. ``*_rows`` hold the
    file's rows: (N,) and (N, S)."""

    def __init__(self, model, cur, c, n):
        s = c.stages
        self.initial_stress_rows = cur.array(_F64, n, "InitialStress")
        self.stress_total_rows = cur.array(_F64, s * n, "StressTotal").reshape(n, s)
        self.cum_stress_rows = cur.array(_F64, s * n, "CumStress").reshape(n, s)
        self.cum_final_settlement_by_stage_rows = cur.array(_F64, s * n, "CumFinalSettlementByStage").reshape(n, s)
        self.initial_stress = model.point_rows(self.initial_stress_rows)
        self.stress_total = model.point_rows(self.stress_total_rows)
        self.cum_stress = model.point_rows(self.cum_stress_rows)
        self.cum_final_settlement_by_stage = model.point_rows(self.cum_final_settlement_by_stage_rows)


class ElementResults:
    """The element result block. Per element (L,): ``cu_base``, ``phi_first``; (L, S): ``cu_by_stage``,
    ``phi_by_stage``, ``stage_degree``; per element sublayer (L, m): ``initial_stress``; (L, m, S):
    ``stress_total``, ``cum_stress``, ``cum_final_settlement_by_stage`` (padded with NaN; ``*_rows`` hold the
    file's rows)."""

    def __init__(self, model, cur, c, nm):
        s, l_ = c.stages, c.layers
        self.cu_base = cur.array(_F64, l_, "ElementCuBase")
        self.phi_first = cur.array(_F64, l_, "ElementPhiFirst")
        self.cu_by_stage = cur.array(_F64, s * l_, "ElementCuByStage").reshape(l_, s)
        self.phi_by_stage = cur.array(_F64, s * l_, "ElementPhiByStage").reshape(l_, s)
        self.stage_degree = cur.array(_F64, s * l_, "ElementStageDegree").reshape(l_, s)
        self.initial_stress_rows = cur.array(_F64, nm, "ElementInitialStress")
        self.stress_total_rows = cur.array(_F64, s * nm, "ElementStressTotal").reshape(nm, s)
        self.cum_stress_rows = cur.array(_F64, s * nm, "ElementCumStress").reshape(nm, s)
        self.cum_final_settlement_by_stage_rows = cur.array(
            _F64, s * nm, "ElementCumFinalSettlementByStage").reshape(nm, s)
        self.initial_stress = model.element_rows(self.initial_stress_rows)
        self.stress_total = model.element_rows(self.stress_total_rows)
        self.cum_stress = model.element_rows(self.cum_stress_rows)
        self.cum_final_settlement_by_stage = model.element_rows(self.cum_final_settlement_by_stage_rows)


class StageBlock:
    """The stage block. ``start_day`` (S,): start days after any re-timing; ``drain_factors`` (P, n, 7) and
    ``element_drain_factors`` (L, m, 7): the seven drain factors of every sublayer; ``pile_summary`` (I, 3): area
    ratio, stress factors of clay and sand; ``secondary_settlement`` (P, n); and the five StageLists
    ``embankments``, ``point_loads``, ``line_loads``, ``strip_loads``, ``rect_loads``. Per-sublayer arrays are
    padded with NaN; ``*_rows`` hold the file's rows."""

    def __init__(self, model, raw, c):
        self.start_day = raw["start_day"]
        self.drain_factors_rows = raw["drain_factors"].reshape(-1, 7)
        self.element_drain_factors_rows = raw["element_drain_factors"].reshape(-1, 7)
        self.pile_summary = raw["pile_summary"].reshape(c.improvements, 3)
        self.secondary_settlement_rows = raw["secondary_settlement"]
        self.drain_factors = model.point_rows(self.drain_factors_rows)
        self.element_drain_factors = model.element_rows(self.element_drain_factors_rows)
        self.secondary_settlement = model.point_rows(self.secondary_settlement_rows)
        for key, _ in _LIST_NAMES:
            setattr(self, key, raw[key])


class Result:
    """A decoded result file.

    File: ``path``, ``size``, ``complete``, ``problem`` (why not complete), ``blocks``, ``layout`` (the
    accepted Layout), ``candidates`` (every distinct layout that fits, the accepted one first), ``ambiguous``,
    ``trailing_bytes`` (after the closing bytes: an older file's tail), ``after_header`` (H, the end of the
    element geometry).
    Parts: ``header``, ``counts``, ``model`` (ModelBlock), ``days`` (T,) the time axis (time point i is day i),
    ``point_curves`` (P, n, S, 3, T): point, sublayer, curve stage K (construction stopped after stage K),
    curve kind (0 settlement, 1 ratio to the final settlement of the active stage, 2 ratio to that of the last
    stage reached), day, padded with NaN; ``point_curve_rows`` (N, S, 3, T) the file's rows as a numpy.memmap;
    ``element_curves`` (L, m, 2, T) (kind 0 settlement, 1 ratio) and ``element_curve_rows`` (Nm, 2, T);
    ``point_results`` (PointResults), ``element_results`` (ElementResults), ``stages`` (StageBlock).
    An absent block is None. ``point_curves`` and ``element_curves`` are views of the memmap when every point
    (element) has the same sublayer count, else padded copies made on first use.
    """

    def __init__(self):
        self.point_curve_rows = None
        self.element_curve_rows = None
        self.point_results = None
        self.element_results = None
        self.stages = None
        self._padded = {}

    @property
    def days(self):
        return np.arange(self.counts.time_points, dtype=np.int64)

    @property
    def point_curves(self):
        if self.point_curve_rows is None:
            return None
        if "point" not in self._padded:
            self._padded["point"] = _padded_view(self.point_curve_rows, self.model.sublayer_count, np.nan)
        return self._padded["point"]

    @property
    def element_curves(self):
        if self.element_curve_rows is None:
            return None
        if "element" not in self._padded:
            self._padded["element"] = _padded_view(self.element_curve_rows, self.model.element_sublayer_count,
                                                   np.nan)
        return self._padded["element"]

    def point_total_settlement(self, p):
        """Total settlement of point p (0-based) at every day: the sum over its sublayers of the settlement curve
        of the last stage (added one sublayer after another, as the tools do)."""
        c = self.counts
        total = np.zeros(c.time_points)
        if c.stages < 1:
            return total
        first = int(self.model.sublayer_rows_before[p])
        for row in range(first, first + int(self.model.sublayer_count[p])):
            total += self.point_curve_rows[row, c.stages - 1, 0]
        return total

    def point_final_settlement(self, p):
        """Sum over the sublayers of point p of the final settlement after the last stage."""
        total = 0.0
        if self.counts.stages < 1:
            return total
        first = int(self.model.sublayer_rows_before[p])
        for row in range(first, first + int(self.model.sublayer_count[p])):
            total += float(self.point_results.cum_final_settlement_by_stage_rows[row, -1])
        return total

    def point_average_degree(self, p):
        """U(t) = total settlement / final settlement after the last stage; all NaN where that final settlement
        is 0 (no degree is defined)."""
        total = self.point_total_settlement(p)
        final = self.point_final_settlement(p)
        if final == 0.0:
            return np.full(total.shape, np.nan)
        return total / final

    def stage_periods(self):
        """(start, end, input duration) per stage after re-timing, as arrays (S,): the end is the start plus the
        input duration, cut at the last day of the curves."""
        m = self.model
        duration = m.stage_end_day - m.stage_start_day_as_read
        start = self.stages.start_day if self.complete else m.stage_start_day_as_read
        end = np.minimum(start + duration, max(self.counts.time_points - 1, 0))
        return start, end, duration

    def to_pandas(self, table=None):
        """Tidy pandas frames with the columns of ``consol1d-result csv``: a mapping of every table the file can
        serve (name -> DataFrame, each built when first used), or the one table named."""
        from .frames import result_frames
        return result_frames(self, table)

    def __repr__(self):
        c = self.counts
        return (f"Result({self.path!r}, S={c.stages}, T={c.time_points}, P={c.calc_points}, L={c.layers}, "
                f"blocks={tuple(k for k, v in self.blocks._asdict().items() if v) if self.complete else 'incomplete'})")


def _map(source):
    """The file as a read-only uint8 array: a numpy.memmap of a path, or a view of bytes given."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return np.frombuffer(source, dtype=np.uint8), None
    path = os.fspath(source)
    if os.path.isdir(path):  # opens, but cannot be read
        raise ResultFormatError(f"cannot read result file {path}: {os.strerror(errno.EISDIR)}")
    try:
        size = os.path.getsize(path)
        if size == 0:
            with open(path, "rb"):
                pass
            return np.zeros(0, dtype=np.uint8), path
        buf = np.memmap(path, dtype=np.uint8, mode="r")
    except OSError as e:
        raise ResultFormatError(f"cannot open result file {path}: {os.strerror(e.errno) if e.errno else e}") from e
    return buf, path


def read_result(source, point_curves=None, point_results=None, element_curves=None, element_results=None,
                ambiguous="raise", incomplete="raise"):
    """Decodes a result file (a path, or the bytes of one).

    The four block options (True/False) settle which optional blocks the file holds, as the tool's
    ``--point-curves`` ... options do. Curves of a kind without its result block is a ValueError.
    ``ambiguous``: "raise" (ResultFormatError naming the layouts that fit) or "first" (take the layout that ends
    first, as ``consol1d-result`` does, with a warning). ``incomplete``: "raise" (ResultFormatError) or "keep"
    (a Result with ``complete`` False holding the header, the model block and the geometry).
    """
    if ambiguous not in ("raise", "first") or incomplete not in ("raise", "keep"):
        raise ValueError('ambiguous is "raise" or "first", incomplete is "raise" or "keep"')
    options = dict(zip(_BLOCK_NAMES, (point_curves, point_results, element_curves, element_results)))
    buf, path = _map(source)
    r = Result()
    r.path = path
    r.size = len(buf)
    r.header = _decode_header(buf)
    r.counts, r.model, n, nm, h = _decode_model(buf)
    r.after_header = h
    c = r.counts
    r.candidates = _fitting_layouts(buf, c, n, nm, h, options)
    r.ambiguous = len(r.candidates) > 1
    if not r.candidates:
        given = " for the blocks given" if any(v is not None for v in options.values()) else ""
        r.complete = False
        r.problem = ("incomplete result file: no stage block followed by the closing tag \"RCHD\" and the bytes "
                     "FF FF FF FF 00 00 00 00 was found after the element geometry (which ends at byte "
                     f"{h} of {r.size}){given}; the run that wrote it did not finish")
        r.blocks = r.layout = None
        r.trailing_bytes = 0
        if incomplete == "raise":
            raise ResultFormatError(r.problem)
        return r
    if r.ambiguous:
        message = (f"{len(r.candidates)} block layouts fit this file; taking the one that ends first. Name the "
                   "blocks with point_curves=, point_results=, element_curves=, element_results= to settle it.")
        if ambiguous == "raise":
            fits = "; ".join(
                f"{', '.join(k for k, v in f.blocks._asdict().items() if v) or 'no optional blocks'} (ends at byte "
                f"{f.end})" for f in r.candidates)
            raise ResultFormatError(
                f"ambiguous result file: {len(r.candidates)} block layouts fit this file: {fits}. Name the blocks "
                "with point_curves=, point_results=, element_curves=, element_results= to settle it")
        import warnings
        warnings.warn(message, stacklevel=2)
    r.complete = True
    r.problem = ""
    layout = r.layout = r.candidates[0]
    r.blocks = layout.blocks
    r.trailing_bytes = r.size - layout.end
    s, t = c.stages, c.time_points
    if r.blocks.point_curves:
        cur = _Cursor(buf, layout.point_curves, "point curves")
        r.point_curve_rows = cur.array(_F64, t * 3 * s * n, "curve values", copy=False).reshape(n, s, 3, t)
    if r.blocks.point_results:
        r.point_results = PointResults(r.model, _Cursor(buf, layout.point_results, "point result block"), c, n)
    if r.blocks.element_curves:
        cur = _Cursor(buf, layout.element_curves, "element curves")
        r.element_curve_rows = cur.array(_F64, t * 2 * nm, "curve values", copy=False).reshape(nm, 2, t)
    if r.blocks.element_results:
        r.element_results = ElementResults(r.model, _Cursor(buf, layout.element_results, "element result block"),
                                           c, nm)
    raw = _parse_stage_block(_Cursor(buf, layout.stage_block, "stage block"), c, n, nm, keep=True)
    r.stages = StageBlock(r.model, raw, c)
    return r
