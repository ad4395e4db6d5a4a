"""The package installs offline into a virtual environment made from Debian's interpreter and imports there."""

import shutil
import subprocess
import sys

from conftest import REPO


def test_pip_installs_the_package_offline(tmp_path):
    source = tmp_path / "src"
    shutil.copytree(REPO / "python", source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    subprocess.run([venv / "bin" / "pip", "install", "--no-build-isolation", "--no-index", "--quiet", str(source)],
                   check=True, capture_output=True)
    done = subprocess.run([venv / "bin" / "python", "-c", "import consol1d; print(consol1d.__file__)"],
                          cwd=tmp_path, check=True, capture_output=True, text=True)
    assert str(venv) in done.stdout
