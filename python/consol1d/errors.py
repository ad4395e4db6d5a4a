"""The exceptions of the package."""


class ResultFormatError(Exception):
    """The bytes are not a result file, a count or item does not fit the file, or the file is incomplete or
    ambiguous. The message names the byte offset and what was expected there."""


class ModelError(Exception):
    """A JSON model cannot be read or built (the message of ``consol1d-model``)."""


class InputCheckError(Exception):
    """The solver's input check stopped the run (status 0, no result file). ``lines`` holds the console lines."""

    def __init__(self, message, lines=(), run=None):
        super().__init__(message)
        self.lines = list(lines)
        self.run = run


class SolverError(Exception):
    """The solver ended with a status other than 0 or 60. ``status`` and ``line`` (its error line) say why."""

    def __init__(self, message, status=None, line="", run=None):
        super().__init__(message)
        self.status = status
        self.line = line
        self.run = run


class ToolNotFoundError(FileNotFoundError):
    """A consol1d binary is neither in ``CONSOL1D_BIN``, on the PATH nor in the checkout's release build."""
