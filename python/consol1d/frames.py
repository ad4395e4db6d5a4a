"""pandas frames of a result file: the tables of ``consol1d-result csv``, one row per the same entities and in
the same order, with the same column names (docs/result-format.md); positions (`*_index`) are 1-based there."""

from collections.abc import Mapping

import numpy as np

# Column names of every table, as docs/result-format.md lists them.
_DRAIN_SLOTS = ["equivalent_diameter_m", "drain_diameter_m", "diameter_ratio_n", "F_n", "F_s_or_F_ne", "F_r_or_L",
                "F_total"]
COLUMNS = {
    "point-curves": ["point_index", "point_id", "sublayer", "curve_stage_index", "curve_stage_id", "time_point", "day",
                     "settlement_m", "ratio_to_active_stage_final", "ratio_to_last_stage_final"],
    "element-curves": ["element_index", "element_id", "sublayer", "time_point", "day", "settlement_m",
                       "ratio_to_latest_final"],
    "stresses": ["point_index", "point_id", "sublayer", "stage_index", "stage_id", "initial_effective_stress_kN_m2",
                 "cum_load_increment_kN_m2", "cum_increment_after_pile_reduction_kN_m2"],
    "final-settlements": ["point_index", "point_id", "sublayer", "stage_index", "stage_id",
                          "final_settlement_after_stage_m"],
    "stages": ["stage_index", "stage_id", "input_start_day", "input_end_day", "stage_code", "start_day_after_retiming",
               "input_duration_days", "end_day_after_retiming"],
    "stage-loads": ["point_index", "point_id", "stage_index", "stage_id", "kind", "entry", "entity_index",
                    "thickness_m_or_magnitude"],
    "point-totals": ["point_index", "point_id", "time_point", "day", "total_settlement_m", "final_settlement_m",
                     "average_degree"],
    "sublayers": ["point_index", "point_id", "sublayer", "layer_index", "layer_id", "top_elevation_m",
                  "bottom_elevation_m", "secondary_settlement_m"],
    "drain-factors": ["point_index", "point_id", "sublayer"] + _DRAIN_SLOTS,
    "element-results": ["element_index", "element_id", "stage_index", "stage_id", "cu_base_kN_m2",
                        "phi_after_stage_1_deg", "cu_kN_m2", "phi_deg", "degree_at_stage_end"],
    "element-stresses": ["element_index", "element_id", "sublayer", "top_elevation_m", "bottom_elevation_m",
                         "stage_index", "stage_id", "initial_effective_stress_kN_m2", "cum_load_increment_kN_m2",
                         "cum_increment_after_pile_reduction_kN_m2", "final_settlement_after_stage_m"],
    "element-drain-factors": ["element_index", "element_id", "sublayer"] + _DRAIN_SLOTS,
    "piles": ["improvement_index", "improvement_id", "area_ratio", "stress_reduction_factor_clay",
              "stress_reduction_factor_sand"],
}

# The blocks each table needs (the others need only a complete file).
_NEEDS = {"point-curves": ("point_curves",), "element-curves": ("element_curves",),
          "stresses": ("point_results",), "final-settlements": ("point_results",),
          "point-totals": ("point_curves", "point_results"), "element-results": ("element_results",),
          "element-stresses": ("element_results",)}

_LIST_KINDS = [("embankment", "embankments"), ("point-load", "point_loads"), ("line-load", "line_loads"),
               ("strip-load", "strip_loads"), ("rect-load", "rect_loads")]


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_pandas needs pandas: install Debian's python3-pandas (apt-get install python3-pandas)"
                          ) from e
    return pandas


def _rows(counts):
    """Entity (1-based) and sublayer (1-based) of every file row."""
    counts = np.asarray(counts, dtype=np.int64)
    entity = np.repeat(np.arange(1, counts.size + 1), counts)
    before = np.concatenate(([0], np.cumsum(counts)))[:-1]
    sub = np.arange(entity.size) - np.repeat(before, counts) + 1
    return entity, sub


def _by_stage(per_row, stages):
    """Repeats each row's columns once per stage (rows outer, stages inner)."""
    return [np.repeat(np.asarray(v), stages) for v in per_row]


def available_tables(r):
    """Names of the tables the file can serve."""
    if not r.complete:
        return []
    return [name for name in COLUMNS if all(getattr(r.blocks, b) for b in _NEEDS.get(name, ()))]


def _table(r, name):
    m, c = r.model, r.counts
    s_count, t_count = c.stages, c.time_points
    stage = np.arange(1, s_count + 1)
    day = np.arange(t_count)
    if name in ("point-curves", "stresses", "final-settlements", "sublayers", "drain-factors"):
        point, sub = _rows(m.sublayer_count)
        pid = m.point_id[point - 1]
    if name in ("element-curves", "element-results", "element-stresses", "element-drain-factors"):
        element, esub = _rows(m.element_sublayer_count)
        lid = m.layer_id[element - 1]
    if name == "point-curves":
        rows = r.point_curve_rows  # (N, S, 3, T)
        n = rows.shape[0]
        rep = s_count * t_count
        return [np.repeat(point, rep), np.repeat(pid, rep), np.repeat(sub, rep),
                np.tile(np.repeat(stage, t_count), n), np.tile(np.repeat(m.stage_id, t_count), n),
                np.tile(day + 1, n * s_count), np.tile(day, n * s_count),
                rows[:, :, 0, :].ravel(), rows[:, :, 1, :].ravel(), rows[:, :, 2, :].ravel()]
    if name == "element-curves":
        rows = r.element_curve_rows  # (Nm, 2, T)
        return [np.repeat(element, t_count), np.repeat(lid, t_count), np.repeat(esub, t_count),
                np.tile(day + 1, rows.shape[0]), np.tile(day, rows.shape[0]), rows[:, 0, :].ravel(),
                rows[:, 1, :].ravel()]
    if name in ("stresses", "final-settlements"):
        pr = r.point_results
        n = pr.initial_stress_rows.size
        cols = _by_stage([point, pid, sub], s_count) + [np.tile(stage, n), np.tile(m.stage_id, n)]
        if name == "final-settlements":
            return cols + [pr.cum_final_settlement_by_stage_rows.ravel()]
        return cols + [np.repeat(pr.initial_stress_rows, s_count), pr.stress_total_rows.ravel(),
                       pr.cum_stress_rows.ravel()]
    if name == "stages":
        start, end, duration = r.stage_periods()
        return [stage, m.stage_id, m.stage_start_day_as_read, m.stage_end_day, m.stage_code, r.stages.start_day,
                duration, end]
    if name == "stage-loads":
        cols = [[] for _ in COLUMNS[name]]
        for p in range(c.calc_points):
            for s in range(s_count):
                for kind, key in _LIST_KINDS:
                    numbers, values = getattr(r.stages, key).entries(p, s)
                    for e, (number, value) in enumerate(zip(numbers.tolist(), values.tolist()), start=1):
                        for col, v in zip(cols, (p + 1, int(m.point_id[p]), s + 1, int(m.stage_id[s]), kind, e,
                                                 number, value)):
                            col.append(v)
        return [np.asarray(cols[0], dtype=np.int64), np.asarray(cols[1], dtype=np.int32),
                np.asarray(cols[2], dtype=np.int64), np.asarray(cols[3], dtype=np.int32),
                np.asarray(cols[4], dtype=object), np.asarray(cols[5], dtype=np.int64),
                np.asarray(cols[6], dtype=np.int32), np.asarray(cols[7], dtype=np.float64)]
    if name == "point-totals":
        p_count = c.calc_points
        total = [r.point_total_settlement(p) for p in range(p_count)]
        final = [r.point_final_settlement(p) for p in range(p_count)]
        degree = [r.point_average_degree(p) for p in range(p_count)]
        point = np.arange(1, p_count + 1)
        return [np.repeat(point, t_count), np.repeat(m.point_id, t_count), np.tile(day + 1, p_count),
                np.tile(day, p_count), np.concatenate(total) if total else np.zeros(0),
                np.repeat(np.asarray(final, dtype=np.float64), t_count),
                np.concatenate(degree) if degree else np.zeros(0)]
    if name == "sublayers":
        layer = m.sublayer_layer_rows
        inside = (layer >= 1) & (layer <= c.layers)
        layer_id = np.where(inside, m.layer_id[np.clip(layer, 1, max(c.layers, 1)) - 1] if c.layers else 0, 0)
        return [point, pid, sub, layer, layer_id.astype(np.int32), m.sublayer_elevation_rows[:, 0],
                m.sublayer_elevation_rows[:, 1], r.stages.secondary_settlement_rows]
    if name == "drain-factors":
        f = r.stages.drain_factors_rows
        return [point, pid, sub] + [f[:, k] for k in range(7)]
    if name == "element-drain-factors":
        f = r.stages.element_drain_factors_rows
        return [element, lid, esub] + [f[:, k] for k in range(7)]
    if name == "element-results":
        return _element_results_columns(r)
    if name == "element-stresses":
        er = r.element_results
        nm = er.initial_stress_rows.size
        top, bottom = m.element_sublayer_elevation_rows[:, 0], m.element_sublayer_elevation_rows[:, 1]
        return (_by_stage([element, lid, esub, top, bottom], s_count)
                + [np.tile(stage, nm), np.tile(m.stage_id, nm), np.repeat(er.initial_stress_rows, s_count),
                   er.stress_total_rows.ravel(), er.cum_stress_rows.ravel(),
                   er.cum_final_settlement_by_stage_rows.ravel()])
    if name == "piles":
        ps = r.stages.pile_summary
        return [np.arange(1, c.improvements + 1), m.improvement_id, ps[:, 0], ps[:, 1], ps[:, 2]]
    raise KeyError(name)


def _element_results_columns(r):
    c = r.counts
    er = r.element_results
    m = r.model
    el = np.arange(1, c.layers + 1)
    stage = np.arange(1, c.stages + 1)
    return (_by_stage([el, m.layer_id], c.stages) + [np.tile(stage, c.layers), np.tile(m.stage_id, c.layers)]
            + _by_stage([er.cu_base, er.phi_first], c.stages)
            + [er.cu_by_stage.ravel(), er.phi_by_stage.ravel(), er.stage_degree.ravel()])


class Frames(Mapping):
    """Table name -> DataFrame for every table the file can serve; each frame is built on first access (the
    point curves of a large file make a frame of hundreds of millions of rows)."""

    def __init__(self, r, names):
        self._r = r
        self._names = names
        self._built = {}

    def __getitem__(self, name):
        if name not in self._names:
            raise KeyError(name)
        if name not in self._built:
            pd = _pandas()
            self._built[name] = pd.DataFrame(dict(zip(COLUMNS[name], _table(self._r, name))), columns=COLUMNS[name])
        return self._built[name]

    def __iter__(self):
        return iter(self._names)

    def __len__(self):
        return len(self._names)

    def __repr__(self):
        return f"Frames({', '.join(self._names)})"


def result_frames(r, table=None):
    _pandas()
    names = available_tables(r)
    if table is None:
        return Frames(r, names)
    if table not in COLUMNS:
        raise KeyError(f"{table!r} is not a table; the tables are {', '.join(COLUMNS)}")
    if table not in names:
        raise KeyError(f"the file cannot serve the table {table!r}" + ("" if r.complete else f": {r.problem}"))
    return Frames(r, names)[table]
