"""The solution's policy on arrays, its Euler errors and its simulation."""

import numpy as np
import pytest

import torvale
from conftest import example_parini

QUARTERLY = dict(alpha=0.36, beta=0.99, eta=2.0, delta=0.025, rho=0.95, sigma=0.0072)


@pytest.fixture(scope="module")
def binding():
    """A 6 x 6 basis on a volatile economy whose constraint binds in part of the domain."""
    m = torvale.Model(alpha=0.3, beta=0.99, eta=2.0, delta=0.02, rho=0.9, sigma=0.04)
    return torvale.solve(m, basis=("tensor", 6, 6), start="global", verify=False)


def test_the_policy_on_a_grid_is_the_policy_at_each_state(binding):
    s = binding
    z = np.linspace(*s.domain["z"], 100)
    k = np.linspace(*s.domain["k"], 100)
    zz, kk = z[:, None], k[None, :]  # broadcast to 100 x 100
    figures = {f: getattr(s, f)(zz, kk) for f in ("psi", "consumption", "next_capital", "multiplier")}
    for f, on_grid in figures.items():
        assert on_grid.shape == (100, 100)
        one_by_one = np.array([[getattr(s, f)(a, b) for b in k] for a in z])
        assert np.array_equal(on_grid.view(np.uint64), one_by_one.view(np.uint64)), f
    # Where investment is zero the multiplier is positive and next capital is what is kept.
    kept = (1 - s.model.delta) * kk
    binds = figures["multiplier"] > 0
    assert 0 < binds.mean() < 1
    assert np.array_equal(figures["next_capital"][binds], np.broadcast_to(kept, binds.shape)[binds])
    assert np.all(figures["next_capital"][~binds] > np.broadcast_to(kept, binds.shape)[~binds])


def test_euler_errors_on_the_checks_grid_are_the_checks_figures():
    s = torvale.solve(torvale.Model(**QUARTERLY), basis=("tensor", 6, 6), start=example_parini())
    e = s.euler_errors(grid=100)
    assert e["error"].shape == (100, 100)
    assert e["z"][0] == s.domain["z"][0] and e["k"][-1] == s.domain["k"][1]
    grid = s.document["euler_errors"]["grid"]
    assert (e["max_log10"], e["mean_log10"], e["points"]) == (grid["max_log10"], grid["mean_log10"], 10000)


def test_a_simulation_is_the_same_on_any_number_of_threads_and_its_windows_are_the_paths(binding):
    one = binding.simulate(paths=40, periods=200, burn_in=50, lags=1, seed=9, threads=1)
    many = binding.simulate(paths=40, periods=200, burn_in=50, lags=1, seed=9, threads=6)
    for key in ("c", "k", "z"):
        assert np.array_equal(one[key], many[key], equal_nan=True)
    assert one["sd"] == many["sd"]
    # The window starts after burn_in + lags - 1 periods; each path's capital follows the policy.
    k, z = one["k"][0], one["z"][0]
    assert np.array_equal(binding.next_capital(z[:-1], k[:-1]), k[1:])
    assert np.isclose(one["sd"]["capital"], np.mean(np.std(one["k"], axis=1, ddof=1)), rtol=1e-12)
    with pytest.raises(ValueError, match="setting nobs: 20 is below 50"):
        binding.simulate(periods=20)


def test_accuracy_chooses_the_basis_as_the_command_line_does():
    m = torvale.Model(alpha=0.33, beta=0.96, eta=2.0, delta=0.1, rho=0.9, sigma=0.02)
    s = torvale.solve(m, basis=("tensor", 8, 8), accuracy=1e-6)
    a = s.to_dict()["accuracy"] if hasattr(s, "to_dict") else __import__("json").loads(s.to_json())["accuracy"]
    assert a["reached"] and a["error"] <= 1e-6
    assert s.basis == ("tensor", a["basis"]["degree1"], a["basis"]["degree2"])
    # A target out of reach where the constraint binds: SolveError with the best basis.
    hard = torvale.Model(alpha=0.3, beta=0.99, eta=2.0, delta=0.02, rho=0.9, sigma=0.10)
    with pytest.raises(torvale.SolveError, match="no basis reaches the accuracy 1e-06"):
        torvale.solve(hard, basis=("tensor", 8, 8), accuracy=1e-6)
