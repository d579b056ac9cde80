"""What the module's tests share: the command line beside the module, and
runs of it in a scratch copy of an example folder."""

import json
import os
import pathlib
import shutil
import subprocess

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture(scope="session")
def torvale_program():
    program = os.environ.get("TORVALE_PROGRAM")
    if not program:
        pytest.skip("TORVALE_PROGRAM names no torvale program (ctest sets it)")
    return program


class Run:
    """A finished run: its folder, exit status, standard error and result."""

    def __init__(self, folder, status, stderr):
        self.folder, self.status, self.stderr = folder, status, stderr

    @property
    def result(self):
        return json.loads((self.folder / "result.json").read_text())

    @property
    def log(self):
        return (self.folder / "LogFile.txt").read_text()


@pytest.fixture
def run_example(torvale_program, tmp_path):
    """run_example(name, *options, parameters=None, parini=None) runs torvale in a copy of the example."""

    def run(name, *options, parameters=None, parini=None):
        folder = tmp_path / f"{name}-{len(list(tmp_path.iterdir()))}"
        shutil.copytree(EXAMPLES / name, folder)
        if parameters:
            text = (folder / "Parameters.txt").read_text().splitlines()
            for key, value in parameters.items():
                text = [f"{key}={value}" if line.startswith(f"{key}=") else line for line in text]
            (folder / "Parameters.txt").write_text("\n".join(text) + "\n")
        if parini is not None:
            (folder / "ParIni.txt").write_text(" ".join(repr(float(x)) for x in parini) + "\n")
        done = subprocess.run([torvale_program, "--batch", "--json", "result.json", *options], cwd=folder,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        return Run(folder, done.returncode, done.stderr)

    return run


def example_parini(name="tensor-collocation", count=36):
    text = (EXAMPLES / name / "ParIni.txt").read_text().replace(",", " ").split()
    return [float(x) for x in text[:count]]
