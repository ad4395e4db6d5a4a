"""consol1d for scripting: result files as numpy arrays and pandas frames, JSON models to edit, build and run,
and study folders to read. The C++ tools do the work; docs/python.md describes the package."""

from .errors import InputCheckError, ModelError, ResultFormatError, SolverError, ToolNotFoundError
from .model import Model, Run, find_tool, run
from .result import Result, read_result
from .study import Study, read_study

__version__ = "0.1.0"

__all__ = ["read_result", "Result", "Model", "run", "Run", "read_study", "Study", "find_tool",
           "ResultFormatError", "ModelError", "InputCheckError", "SolverError", "ToolNotFoundError"]
