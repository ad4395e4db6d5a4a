"""Study folders of ``consol1d-study`` (docs/study-format.md): the manifest and the tables ``gather`` writes."""

import csv
import json
from pathlib import Path

import numpy as np

__all__ = ["read_study", "Study"]


def _cell(text):
    try:
        return float(text) if text != "" else np.nan
    except ValueError:
        return None


def _table(path, use_pandas):
    """A CSV table as a pandas DataFrame, or (without pandas) a numpy record array: numeric columns as floats
    (an empty cell is NaN), the others as text."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if not rows:
        return None
    header, body = rows[0], rows[1:]
    columns = []
    for k, name in enumerate(header):
        texts = [row[k] if k < len(row) else "" for row in body]
        numbers = [_cell(t) for t in texts]
        if all(v is not None for v in numbers) and any(t != "" for t in texts) or not texts:
            values = np.array(numbers, dtype=np.float64)
            if name in ("variant", "variants", "undefined", "failed") and not np.isnan(values).any():
                values = values.astype(np.int64)
        else:
            values = np.array(texts, dtype=object if use_pandas else str)
        columns.append((name, values))
    if use_pandas:
        import pandas as pd
        return pd.DataFrame(dict(columns), columns=header)
    return np.rec.fromarrays([v for _, v in columns], names=[_field_name(n) for n in header])


def _field_name(name):
    return "".join(ch if ch.isalnum() or ch == "_" else "_" for ch in name) or "_"


def _have_pandas():
    try:
        import pandas  # noqa: F401
    except ImportError:
        return False
    return True


class Study:
    """A study folder: ``manifest`` (the parsed manifest.json), ``parameters`` and ``outputs`` (their names),
    ``variants``, ``summary``, ``failures`` (the tables of ``gather``; None before it ran), and per variant its
    ``status(n)`` (status.json), ``extract(n)`` (extract.csv: the settlement curves of the points the outputs
    name, ``day`` and one ``point_<id>`` column each) and ``result(n)``. ``extracts`` maps every variant that
    has an extract to it; ``curves(point_id)`` puts one point's extracted curves of all variants side by side."""

    def __init__(self, folder, manifest, tables, use_pandas):
        self.folder = folder
        self.manifest = manifest
        self.parameters = [p["name"] for p in manifest.get("parameters", [])]
        self.outputs = [o["name"] for o in manifest.get("study", {}).get("outputs", [])]
        self.variants = tables.get("variants")
        self.summary = tables.get("summary")
        self.failures = tables.get("failures")
        self._pandas = use_pandas
        self._extracts = None

    def variant(self, number):
        """The manifest entry of variant number (1-based)."""
        for v in self.manifest["variants"]:
            if v["variant"] == number:
                return v
        raise KeyError(f"the study has no variant {number}")

    def status(self, number):
        """The variant's status.json (what its last run recorded), or None before it ran."""
        path = self.folder / self.variant(number)["folder"] / "status.json"
        return json.loads(path.read_text(encoding="utf-8")) if path.is_file() else None

    def extract(self, number):
        """The variant's extract.csv as a table (``day``, ``point_<id>`` ...), or None when it has none."""
        path = self.folder / self.variant(number)["folder"] / "extract.csv"
        return _table(path, self._pandas) if path.is_file() else None

    @property
    def extracts(self):
        if self._extracts is None:
            self._extracts = {}
            for v in self.manifest.get("variants", []):
                e = self.extract(v["variant"])
                if e is not None:
                    self._extracts[v["variant"]] = e
        return self._extracts

    def curves(self, point_id):
        """(days, variant numbers, settlement (variants, days)) of one point from the extracts, on the union of
        their days; NaN where a variant has no extract or no value on that day."""
        column = f"point_{point_id}"
        found = {n: e for n, e in self.extracts.items() if column in _columns(e)}
        if not found:
            raise KeyError(f"no extract holds the curve of point id {point_id}")
        days = np.unique(np.concatenate([np.asarray(e["day"], dtype=np.int64) for e in found.values()]))
        numbers = [v["variant"] for v in self.manifest["variants"]]
        values = np.full((len(numbers), days.size), np.nan)
        for row, n in enumerate(numbers):
            if n in found:
                e = found[n]
                values[row, np.searchsorted(days, np.asarray(e["day"], dtype=np.int64))] = np.asarray(e[column],
                                                                                                       dtype=float)
        return days, np.array(numbers), values

    def result(self, number, **options):
        """The result file of variant number, read with read_result (options as there)."""
        from .result import read_result
        path = self.folder / self.variant(number)["result"]
        if not path.is_file() and self.manifest.get("keep") == "outputs":
            raise FileNotFoundError(f"{path}: variant {number} kept its outputs and extract only (the study's "
                                    '"keep" is "outputs"; "keep": "all" keeps the result files)')
        return read_result(path, **options)

    def __repr__(self):
        return f"Study({str(self.folder)!r}, {len(self.manifest.get('variants', []))} variants)"


def _columns(table):
    return list(table.columns) if hasattr(table, "columns") else list(table.dtype.names)


def read_study(folder, pandas=None):
    """Reads a study folder. Tables are pandas DataFrames when pandas is importable (or pandas=True), else numpy
    record arrays (pandas=False forces them)."""
    folder = Path(folder)
    manifest_path = folder / "manifest.json"
    try:
        manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    except FileNotFoundError as e:
        raise FileNotFoundError(f"{manifest_path}: no manifest (run consol1d-study plan first)") from e
    except json.JSONDecodeError as e:
        raise ValueError(f"{manifest_path}: not a study manifest: {e}") from e
    if not str(manifest.get("format", "")).startswith("consol1d-study manifest"):
        raise ValueError(f"{manifest_path}: not a study manifest (format {manifest.get('format')!r})")
    use_pandas = _have_pandas() if pandas is None else pandas
    if use_pandas and not _have_pandas():
        raise ImportError("read_study(pandas=True) needs pandas: install Debian's python3-pandas")
    tables = {}
    for name in ("variants", "summary", "failures"):
        path = folder / f"{name}.csv"
        if path.is_file():
            tables[name] = _table(path, use_pandas)
    return Study(folder, manifest, tables, use_pandas)
