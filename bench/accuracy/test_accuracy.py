"""Tests of the reference solution and of the reading of Torvale's results.

Run: cd bench/accuracy && /usr/bin/python3 -m pytest -q test_accuracy.py
"""

import json
import os

import numpy as np
import pytest

import judge
import reference as R
from torvale_policy import TorvalePolicy, euler_errors

HERE = os.path.dirname(os.path.abspath(__file__))


def central(sol, nzs=9, nks=11):
    z = np.linspace(-2, 2, nzs)[:, None] * sol.sdz
    k = np.linspace(0.5, 1.5, nks)[None, :] * sol.kstar
    return np.broadcast_arrays(z, k)


@pytest.mark.parametrize("alpha,beta,rho,sigma", [(0.3, 0.95, 0.9, 0.05), (0.4, 0.9, -0.3, 0.1)])
def test_closed_form_log_utility_full_depreciation(alpha, beta, rho, sigma):
    params = dict(alpha=alpha, beta=beta, eta=1.0, delta=1.0, rho=rho, sigma=sigma)
    zg, lkg = R._grid(params, 41, 161, -2.3, 1.4)
    Y = np.exp(zg[:, None] + alpha * lkg[None, :])
    # From a guess far from the answer, so that time iteration has to work.
    lcu, _, its, _ = R.time_iteration(params, zg, lkg, np.log(0.3 * Y))
    sol = R.Solution(params, zg, lkg, lcu, lcu)
    z, k = central(sol)
    y = np.exp(z) * k ** alpha
    assert its > 5
    assert np.max(np.abs(sol.consumption(z, k) / ((1 - alpha * beta) * y) - 1)) < 1e-8
    assert np.max(np.abs(sol.next_capital(z, k) / (alpha * beta * y) - 1)) < 1e-8
    assert not sol.binds(z, k).any()


def test_expectation_matrix_integrates_polynomials_exactly():
    rho, sigma = 0.9, 0.02
    s = sigma / np.sqrt(1 - rho ** 2)
    zg = np.linspace(-6 * s, 6 * s, 41)
    W = R.expectation_matrix(zg, rho, sigma)
    # Rows whose conditional density lies inside the grid: the not-a-knot
    # spline reproduces cubics, so the first three moments are exact.
    inner = np.abs(rho * zg) + 9 * sigma < zg[-1]
    m = rho * zg[inner]
    assert np.allclose(W[inner] @ np.ones_like(zg), 1.0, atol=1e-14)
    assert np.allclose(W[inner] @ zg, m, atol=1e-14)
    assert np.allclose(W[inner] @ zg ** 2, m ** 2 + sigma ** 2, atol=1e-14)
    assert np.allclose(W[inner] @ zg ** 3, m ** 3 + 3 * m * sigma ** 2, atol=1e-14)
    # Every row still weighs a constant as one (linear beyond the grid's ends).
    assert np.allclose(W.sum(axis=1), 1.0, atol=1e-14)


@pytest.fixture(scope="module")
def binding_heavy():
    cal = (0.3, 0.99, 2.0, 0.02, 0.9, 0.10)
    coarse = R.solve(*cal, nz=41, nk=161, krange=(-2.3, 2.0), cache=None)
    fine = R.solve(*cal, nz=81, nk=321, krange=(-2.3, 2.0), cache=None)
    return coarse, fine


def test_grid_refinement_on_binding_heavy_calibration(binding_heavy):
    coarse, fine = binding_heavy
    z, k = central(fine)
    assert 0.1 < fine.binds(z, k).mean() < 0.5  # the constraint binds in the central region
    assert np.max(np.abs(coarse.consumption(z, k) / fine.consumption(z, k) - 1)) < 1e-4


def test_reference_satisfies_euler_equation_and_complementarity(binding_heavy):
    _, fine = binding_heavy
    z, k = central(fine)
    # An expectation taken another way (Gauss-Hermite) on the solution's interpolant.
    e = np.abs(euler_errors(fine, z, k, nodes=60))
    assert e.max() < 1e-4
    # Where it binds, the multiplier is positive.
    b = fine.binds(z, k)
    assert (fine.output(z, k)[b] ** -fine.eta - fine.psi(z, k)[b] > 0).all()


@pytest.mark.parametrize("name", ["tensor-smooth", "complete-smooth", "tensor-binding"])
def test_policy_reproduces_torvale_own_euler_errors(name):
    """The run's policy, read from its JSON, gives the Euler errors Torvale reported.

    Torvale's grid is 100 x 100, uniform in z and in k over the domain; a wrong
    coefficient layout or constraint misses these by orders of magnitude.
    """
    with open(os.path.join(HERE, "fixtures", name + ".json")) as f:
        result = json.load(f)
    pol = TorvalePolicy(result)
    Z, K = np.meshgrid(np.linspace(pol.zmin, pol.zmax, 100), np.linspace(pol.kmin, pol.kmax, 100),
                       indexing="ij")
    e = np.abs(euler_errors(pol, Z, K))
    want = result["euler_errors"]["grid"]
    assert abs(np.log10(e.max()) - want["max_log10"]) < 1e-4
    # The smallest errors are rounding noise (1e-13): the mean agrees to about 1e-5.
    assert abs(np.log10(e[e > 0]).mean() - want["mean_log10"]) < 1e-3


def test_verdicts():
    ok = dict(exit=0, max_diff=0.004, abandoned=0, outside_run=30, outside_ref=20, paths=1000)
    cases = [
        (ok, "right"),
        (dict(ok, max_diff=0.012), "wrong"),
        (dict(ok, abandoned=1), "wrong"),
        (dict(ok, outside_run=71), "wrong"),  # more than max(2*20+10, 20+50)
        (dict(ok, outside_run=70), "right"),
        (dict(ok, outside_ref=0, outside_run=50), "right"),
        (dict(ok, outside_ref=0, outside_run=51), "wrong"),
        (dict(ok, exit=2), "honest"),
        (dict(ok, exit=3), "honest"),
        (dict(ok, exit="timeout"), "honest"),
        (dict(ok, exit=1), "error"),
        (dict(ok, exit=-11), "error"),
    ]
    for case, want in cases:
        assert judge.verdict(**case) == want, case
