"""The sweep example runs and writes its PNG."""

import subprocess
import sys

from conftest import REPO


def test_the_sweep_example_writes_its_figure(tmp_path):
    done = subprocess.run([sys.executable, str(REPO / "python" / "examples" / "sweep.py"), "-o", "sweep.png"],
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    png = (tmp_path / "sweep.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and len(png) > 20000
    # A larger cv consolidates the clay sooner: more of the final settlement is reached by the last day.
    last = [float(line.split(": ")[-1].rstrip(" m")) for line in done.stdout.splitlines() if line.startswith("cv ")]
    assert len(last) == 5 and last == sorted(last) and last[0] < last[-1]
