"""JSON models (docs/model-format.md) to edit, build with ``consol1d-model`` and run with the solver.

The binaries are looked up in this order: the folder named by the environment variable ``CONSOL1D_BIN`` (a
folder holding them, or a build folder with ``tools/model/`` and ``tools/result/`` under it), the PATH, then
the release build of the checkout this package lives in (``build/release``).
"""

import copy
import json
import os
import shutil
import subprocess
import tempfile
import time
import warnings
from pathlib import Path

from .errors import InputCheckError, ModelError, SolverError, ToolNotFoundError

__all__ = ["Model", "Run", "run", "find_tool"]

_TOOL_FOLDERS = ("", "tools/model", "tools/result", "tools/study")
_CHECKOUT_BUILD = Path(__file__).resolve().parent.parent.parent / "build" / "release"
# Exit statuses of a completed run: 60 when the input file ends with the marker record STOP_PROG.
COMPLETED_STATUSES = (0, 60)


def _in_folder(folder, name):
    for sub in _TOOL_FOLDERS:
        candidate = Path(folder) / sub / name
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    return None


def find_tool(name):
    """Path of a consol1d binary ("consol1d", "consol1d-model", "consol1d-result", "consol1d-study")."""
    folder = os.environ.get("CONSOL1D_BIN")
    if folder:
        found = _in_folder(folder, name)
        if found is None:
            raise ToolNotFoundError(f"{name} is not in CONSOL1D_BIN={folder} (nor in its tools/*/ folders)")
        return found
    found = shutil.which(name) or _in_folder(_CHECKOUT_BUILD, name)
    if found is None:
        raise ToolNotFoundError(
            f"{name} is not on the PATH nor in {_CHECKOUT_BUILD}: build it (scripts/build release) or set "
            "CONSOL1D_BIN to the folder that holds it")
    return found


def _strip_comments(text):
    """Removes // and /* */ comments outside strings (the model tool accepts them)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(ch)
            i += 1
    return "".join(out)


_LINE_WIDTH = 110


def _one_line(value):
    if isinstance(value, list):
        return "[" + ", ".join(_one_line(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join(json.dumps(k, ensure_ascii=False) + ": " + _one_line(v) for k, v in value.items()) + "}"
    return json.dumps(value, ensure_ascii=False, allow_nan=False)


def _pretty(value, indent=0, prefix=0):
    """The layout ``consol1d-model show`` writes: a value on one line when it fits 110 columns, else one member
    per line."""
    flat = _one_line(value)
    if not isinstance(value, (list, dict)) or not value or indent + prefix + len(flat) <= _LINE_WIDTH:
        return flat
    pad = " " * (indent + 2)
    items = value.items() if isinstance(value, dict) else ((None, v) for v in value)
    lines = []
    for key, v in items:
        name = "" if key is None else json.dumps(key, ensure_ascii=False) + ": "
        lines.append(pad + name + _pretty(v, indent + 2, len(name)))
    open_, close = ("{", "}") if isinstance(value, dict) else ("[", "]")
    return open_ + "\n" + ",\n".join(lines) + "\n" + " " * indent + close


def _tool(args, what):
    try:
        return subprocess.run(args, capture_output=True, text=True)
    except OSError as e:
        raise ToolNotFoundError(f"{what}: cannot start {args[0]}: {e}") from e


class Model:
    """A JSON model: ``m["options"]["method_switch"] = 2``, ``m.save()``, ``m.build("model.in")``.

    Item access reads and edits the top-level members of the document (``m.doc``, a dict in file order).
    Comments (// and /* */) in a loaded file are dropped.
    """

    def __init__(self, doc, path=None):
        self.doc = doc
        self.path = None if path is None else Path(path)

    @classmethod
    def load(cls, path):
        try:
            text = Path(path).read_text(encoding="utf-8")
        except OSError as e:
            raise ModelError(f"{path}: cannot open the file: {e.strerror}") from e
        try:
            doc = json.loads(_strip_comments(text))
        except json.JSONDecodeError as e:
            raise ModelError(f"{path}: not valid JSON: {e}") from e
        if not isinstance(doc, dict):
            raise ModelError(f"{path}: a model is a JSON object")
        return cls(doc, path)

    def __getitem__(self, key):
        return self.doc[key]

    def __setitem__(self, key, value):
        self.doc[key] = value

    def __delitem__(self, key):
        del self.doc[key]

    def __contains__(self, key):
        return key in self.doc

    def keys(self):
        return self.doc.keys()

    def copy(self):
        """A deep copy (edit a variant without touching the original)."""
        return Model(copy.deepcopy(self.doc), self.path)

    def to_json(self):
        """The JSON text ``save`` writes."""
        return _pretty(self.doc) + "\n"

    def save(self, path=None):
        """Writes the model as JSON (to its own path when none is given); returns the path."""
        path = Path(path) if path is not None else self.path
        if path is None:
            raise ModelError("save: the model has no path; name one")
        text = self.to_json()
        tmp = path.with_name(path.name + ".tmp")
        tmp.write_text(text, encoding="utf-8")
        os.replace(tmp, path)
        if self.path is None:
            self.path = path
        return path

    @property
    def result_file_name(self):
        """<result base name>_<title>.GNP, trailing blanks removed, as the solver names its result file."""
        return f"{str(self.doc.get('result_base_name', '')).rstrip()}_{str(self.doc.get('title', '')).rstrip()}.GNP"

    def build(self, path, check=True):
        """Builds the binary input file through ``consol1d-model build``; raises ModelError with the tool's
        message when it refuses. The input check's warning (a model the solver will stop on) becomes a Python
        warning. Returns the path."""
        path = Path(path)
        tool = find_tool("consol1d-model")
        with tempfile.TemporaryDirectory(prefix="consol1d-model-") as tmp:
            source = Path(tmp) / "model.json"
            source.write_text(self.to_json(), encoding="utf-8")
            args = [tool, "build", str(source), "-o", str(path)] + ([] if check else ["--no-check"])
            done = _tool(args, "build")
        message = done.stderr.replace(str(source), str(self.path or "model")).strip()
        if done.returncode != 0:
            raise ModelError(message or f"consol1d-model build ended with status {done.returncode}")
        if message:
            warnings.warn(message, stacklevel=2)
        return path

    def __repr__(self):
        return f"Model({str(self.path) if self.path else self.doc.get('title', '')!r})"


class Run:
    """One solver run: ``result`` (a Result), ``console`` (standard output), ``errors`` (standard error),
    ``status`` (exit status), ``wall_time`` (seconds), ``input_path``, ``result_path``, ``workdir``."""

    def __init__(self, **fields):
        self._tmp = None
        self.result = None
        for key, value in fields.items():
            setattr(self, key, value)

    def __repr__(self):
        return f"Run(status={self.status}, wall_time={self.wall_time:.3f}, result_path={str(self.result_path)!r})"


def _console_lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def _error_line(stderr, stdout):
    for line in stderr.splitlines():
        if line.startswith("consol1d:"):
            return line.strip()
    lines = _console_lines(stderr) or _console_lines(stdout)
    return lines[-1] if lines else ""


def _input_names(input_path):
    """Result base name and title of an input file, through ``consol1d-model show``."""
    done = _tool([find_tool("consol1d-model"), "show", str(input_path)], "show")
    if done.returncode != 0:
        raise ModelError(done.stderr.strip() or f"consol1d-model show ended with status {done.returncode}")
    return Model(json.loads(done.stdout)).result_file_name


def run(model_or_input, workdir=None, threads=None, timeout=None):
    """Runs the solver on a Model, a JSON model path or a binary input file path.

    A Model (or JSON path) is built into ``workdir/input.in``; an input file is copied into workdir when one is
    given, else it runs where it lies (the solver writes the result beside it). Without workdir a temporary
    folder serves and lives as long as the Run. A stale result file of the same name is removed first (the
    solver does not shorten an older file). ``threads`` sets CONSOL1D_THREADS.

    Returns a Run for status 0 or 60 with a result file. Raises InputCheckError when the input check stopped the
    run (status 0, no result file), SolverError for any other status.
    """
    holder = None
    if isinstance(model_or_input, (str, os.PathLike)) and str(model_or_input).endswith(".json"):
        model_or_input = Model.load(model_or_input)
    if workdir is None and isinstance(model_or_input, Model):
        holder = tempfile.TemporaryDirectory(prefix="consol1d-run-")
        workdir = holder.name
    if isinstance(model_or_input, Model):
        Path(workdir).mkdir(parents=True, exist_ok=True)
        input_path = model_or_input.build(Path(workdir) / "input.in")
        result_name = model_or_input.result_file_name
    else:
        input_path = Path(model_or_input)
        if not input_path.is_file():
            raise SolverError(f"{input_path}: no such input file", status=None)
        if workdir is not None:
            Path(workdir).mkdir(parents=True, exist_ok=True)
            target = Path(workdir) / input_path.name
            if target.resolve() != input_path.resolve():
                shutil.copyfile(input_path, target)
            input_path = target
        try:
            result_name = _input_names(input_path)
        except ModelError:
            result_name = None  # the solver's own reader reports what is wrong with the file
    folder = input_path.resolve().parent
    result_path = folder / result_name if result_name else None
    if result_path is not None and result_path.exists():
        result_path.unlink()
    env = dict(os.environ)
    if threads is not None:
        env["CONSOL1D_THREADS"] = str(threads)
    solver = find_tool("consol1d")
    start = time.perf_counter()
    try:
        done = subprocess.run([solver, str(input_path)], capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        raise SolverError(f"{input_path}: the solver ran longer than {timeout} s and was stopped", status=None) from e
    wall = time.perf_counter() - start
    r = Run(console=done.stdout, errors=done.stderr, status=done.returncode, wall_time=wall, input_path=input_path,
            result_path=result_path, workdir=Path(workdir) if workdir is not None else folder)
    r._tmp = holder
    if done.returncode in COMPLETED_STATUSES:
        if result_path is None or not result_path.exists():
            lines = _console_lines(done.stdout)
            raise InputCheckError(f"{input_path}: the solver's input check stopped the run: " + "; ".join(lines),
                                  lines=lines, run=r)
        from .result import read_result
        r.result = read_result(result_path)
        return r
    line = _error_line(done.stderr, done.stdout)
    how = f"killed by signal {-done.returncode}" if done.returncode < 0 else f"exit status {done.returncode}"
    raise SolverError(f"{input_path}: the solver failed ({how}): {line}", status=done.returncode, line=line, run=r)
