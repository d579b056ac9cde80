"""A solve from Python is the command line's run: the same coefficients to
the bit, the same simulation at the same seed, the same responses."""

import os
import pathlib

import numpy as np
import pytest

import torvale
from conftest import example_parini

# The default example's calibration (examples/tensor-collocation).
QUARTERLY = dict(alpha=0.36, beta=0.99, eta=2.0, delta=0.025, rho=0.95, sigma=0.0072)


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def test_the_module_comes_from_the_build_folder():
    built = os.environ.get("TORVALE_PYTHON_PACKAGE")
    if not built:
        pytest.skip("TORVALE_PYTHON_PACKAGE names no build folder (ctest sets it)")
    assert pathlib.Path(torvale.__file__).parent == pathlib.Path(built)


@pytest.mark.parametrize("start, options", [
    ("ParIni.txt", ()),
    ("global", ("--start", "global")),
    ("perturbation", ("--start", "perturbation")),
], ids=["parini", "global", "perturbation"])
def test_the_default_example_solves_to_the_command_lines_bits(run_example, start, options):
    run = run_example("tensor-collocation", "--seed", "5", "--irf", "1.5,12,300", *options)
    cli = run.result
    m = torvale.Model(**QUARTERLY)
    s = torvale.solve(m, basis=("tensor", 6, 6), start=example_parini() if start == "ParIni.txt" else start,
                      seed=5, threads=3)
    assert same_bits(s.coefficients, cli["coefficients"])
    assert s.exit_status == cli["exit"] == run.status == 0
    assert s.document["solver"] == cli["solver"]
    assert s.document["checks"] == cli["checks"]
    assert s.document["simulation"] == cli["simulation"]

    # The simulation with the run's settings and seed: the log's figures.
    sim = s.simulate(paths=1000, periods=1000, burn_in=100, lags=2, seed=5)
    for key, name in (("consumption", "consumption"), ("capital", "capital    "), ("shock", "shock \t   ")):
        assert sim["sd"][key] == cli["simulation"]["sd"][key]
        assert f"dev. of {name}=    {sim['sd'][key]:.10f}" in run.log
    assert (sim["dm"]["lower"], sim["dm"]["upper"]) == (cli["simulation"]["dm"]["lower"],
                                                        cli["simulation"]["dm"]["upper"])
    assert sim["outside"] == cli["simulation"]["outside"]
    assert sim["c"].shape == sim["k"].shape == sim["z"].shape == (1000, 1000)

    # --irf draws from a stream started as the run's: s.irf with the run's seed.
    r = s.irf(shock=1.5, periods=12, paths=300, seed=5)
    for sign in ("positive", "negative"):
        for series in ("consumption", "capital", "output", "investment", "binding_share"):
            assert same_bits(r[sign][series], cli["irf"][sign][series]), (sign, series)
    assert r["burn_in"] == cli["irf"]["burn_in"] == 100


@pytest.mark.parametrize("method", ["collocation", "least_squares"])
def test_a_start_from_the_global_solution_is_the_command_lines_solve(run_example, method):
    # Capped, bounded and, for least squares, by Levenberg-Marquardt, as --start global.
    lsq = method == "least_squares"
    run = run_example("tensor-collocation", "--seed", "3", "--start", "global",
                      parameters={"lsq": "T" if lsq else "F"})
    m = torvale.Model(**QUARTERLY)
    s = torvale.solve(m, basis=("tensor", 6, 6), method=method, start="global", seed=3)
    assert same_bits(s.coefficients, run.result["coefficients"])
    assert s.document["solver"] == run.result["solver"]
    assert s.document["start"] == run.result["start"]
    assert s.exit_status == run.status == 0


def test_a_saved_solution_reads_back_and_starts_a_run_as_its_file_does(run_example, tmp_path):
    m = torvale.Model(**QUARTERLY)
    s = torvale.solve(m, basis=("tensor", 6, 6), start=example_parini())
    path = tmp_path / "six.json"
    s.save(path)
    back = torvale.load(path)
    assert same_bits(back.coefficients, s.coefficients)
    assert back.basis == ("tensor", 6, 6) and back.check.passed
    z, k = np.meshgrid(np.linspace(*s.domain["z"], 7), np.linspace(*s.domain["k"], 9))
    assert same_bits(back.consumption(z, k), s.consumption(z, k))
    # A larger basis from it, as --start FILE on an 8 x 8 basis.
    run = run_example("tensor-collocation", "--seed", "2", "--start", str(path),
                      parameters={"degree1": 8, "degree2": 8})
    larger = torvale.solve(m, basis=("tensor", 8, 8), start=back, seed=2)
    assert same_bits(larger.coefficients, run.result["coefficients"])
    assert larger.document["start"]["stages"] == run.result["start"]["stages"]


def test_a_failed_solve_raises_the_command_lines_outcome(run_example):
    ones = [1.0] * 36  # the policy cannot be evaluated at the start: code 1 at once
    run = run_example("tensor-collocation", "--seed", "5", parini=ones)
    assert run.status == 2
    with pytest.raises(torvale.SolveError) as failure:
        torvale.solve(torvale.Model(**QUARTERLY), basis=("tensor", 6, 6), start=ones, seed=5)
    e = failure.value
    assert e.outcome.code == run.result["solver"]["code"] != 0
    assert e.outcome.message == run.result["solver"]["message"]
    assert same_bits(e.solution.coefficients, run.result["coefficients"])
    assert e.solution.check is None  # not simulated, not checked


@pytest.mark.parametrize("setting, value", [("alpha", 1.5), ("rho", 1.0), ("eta", 0.0), ("delta", -0.1),
                                            ("nobs", 20)])
def test_a_bad_calibration_is_refused_with_the_command_lines_line(run_example, setting, value):
    run = run_example("tensor-collocation", parameters={setting: value})
    assert run.status == 1
    line = run.stderr.strip().splitlines()[-1]
    assert line.startswith("torvale: Parameters.txt: ")
    settings = dict(QUARTERLY, **{setting: value})
    with pytest.raises(ValueError) as refused:
        torvale.Model(**settings)
    assert str(refused.value) == line[len("torvale: Parameters.txt: "):]
