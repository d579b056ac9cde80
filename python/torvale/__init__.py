"""Torvale from Python.

The stochastic growth model with irreversible investment, solved by
Torvale's projection method: the same C++ code as the ``torvale`` program
underneath, so that a solve with the settings and the seed of a run gives
the run's very numbers.

    import torvale
    m = torvale.Model(alpha=0.36, beta=0.99, eta=2.0, delta=0.025, rho=0.95, sigma=0.0072)
    s = torvale.solve(m, basis=("tensor", 8, 8), start="global")
    c = s.consumption(z, k)          # NumPy broadcasting
    sim = s.simulate(paths=1000, periods=1000)
    r = s.irf(shock=1.0, periods=40)
"""

import json as _json

import numpy as _np

from . import _torvale

__all__ = ["Model", "Solution", "SolveError", "solve", "load"]


class SolveError(RuntimeError):
    """The solver did not end normally (or the continuation did not reach the model).

    ``solution`` holds the last iterate with its records; ``outcome`` is the
    solver's outcome as the JSON result states it (name, code, message,
    iterations, accepted, statistics).
    """

    def __init__(self, message, solution):
        super().__init__(message)
        self.solution = solution
        self.outcome = solution.solver


_ECONOMY = ("alpha", "beta", "eta", "delta", "rho", "sigma")
_RUN = {"size": 3.0, "nobs": 1000, "nofs": 1000, "ta": 100, "lags": 2}


class Model:
    """The economy and the run's simulation, as the keys of Parameters.txt.

    alpha, beta, eta, delta, rho, sigma: the calibration. size: the half-width
    of the z domain in unconditional standard deviations. nobs, nofs, ta,
    lags: the simulation of the check of a solution (periods per path,
    paths, periods discarded, lags of the DM test), also the defaults of
    ``Solution.simulate``. Checked as Parameters.txt is: a ValueError with
    the command line's line about the setting.
    """

    def __init__(self, alpha, beta, eta, delta, rho, sigma, size=3.0, nobs=1000, nofs=1000, ta=100, lags=2):
        self.alpha, self.beta, self.eta = float(alpha), float(beta), float(eta)
        self.delta, self.rho, self.sigma = float(delta), float(rho), float(sigma)
        self.size = float(size)
        self.nobs, self.nofs, self.ta, self.lags = _whole(nobs), _whole(nofs), _whole(ta), _whole(lags)
        _torvale.check_settings(self._settings())

    def _settings(self, basis=("tensor", 6, 6), method="collocation", expectation="quadrature", nodes=(10, 10)):
        s = _torvale.Settings()
        for key in _ECONOMY + tuple(_RUN):
            setattr(s, key, getattr(self, key))
        kind = basis[0] if isinstance(basis, (tuple, list)) and basis else None
        if kind == "tensor" and len(basis) == 3:
            s.complete, s.degree1, s.degree2 = False, _whole(basis[1]), _whole(basis[2])
        elif kind == "complete" and len(basis) == 2:
            s.complete, s.degree = True, _whole(basis[1])
        else:
            raise ValueError(f"basis: {basis!r} is not (\"tensor\", degree1, degree2) or (\"complete\", degree)")
        if method not in ("collocation", "least_squares"):
            raise ValueError(f"method: {method!r} is not \"collocation\" or \"least_squares\"")
        s.lsq = method == "least_squares"
        s.knodes, s.znodes = _whole(nodes[0]), _whole(nodes[1])
        if expectation == "quadrature":
            s.mca = False
        elif isinstance(expectation, (tuple, list)) and len(expectation) == 2 and expectation[0] == "markov":
            s.mca, s.nz = True, _whole(expectation[1])
        else:
            raise ValueError(f"expectation: {expectation!r} is not \"quadrature\" or (\"markov\", nz)")
        return s

    def __repr__(self):
        keys = _ECONOMY + tuple(k for k, v in _RUN.items() if getattr(self, k) != v)
        return "Model(" + ", ".join(f"{k}={getattr(self, k)!r}" for k in keys) + ")"


def _whole(v):
    if isinstance(v, bool) or int(v) != v:
        raise ValueError(f"{v!r} is not a whole number")
    return int(v)


class _Record:
    """A part of the result, its keys as attributes and as items."""

    def __init__(self, d):
        self.__dict__.update(d)

    def __getitem__(self, key):
        return self.__dict__[key]

    def __repr__(self):
        return "(" + ", ".join(f"{k}={v!r}" for k, v in self.__dict__.items()) + ")"


class Solution:
    """A solved policy on its model, with the records of its solve.

    coefficients: the exact doubles, in the layout of ParIni.txt. basis:
    ("tensor", degree1, degree2) or ("complete", degree). domain: the
    bounds of z and k and the steady state. solver: how it ended (name,
    code, message, iterations, accepted). check: passed, failed (the
    reasons) and message. document: the result as ``torvale --json`` writes it.
    """

    def __init__(self, core, document, model):
        self._core = core
        self.document = document
        self.model = model

    @property
    def coefficients(self):
        return self._core.coefficients

    @property
    def basis(self):
        b = self.document["basis"]
        return ("tensor", b["degree1"], b["degree2"]) if b["kind"] == "tensor" else ("complete", b["degree"])

    @property
    def domain(self):
        d = self.document["domain"]
        return {"z": (d["zmin"], d["zmax"]), "k": (d["kmin"], d["kmax"]), "kstar": d["kstar"],
                "kdomain": tuple(d["kdomain"])}

    @property
    def solver(self):
        s = self.document.get("solver")
        return _Record(s) if s is not None else None

    @property
    def check(self):
        c = self.document.get("checks")
        return _Record(c) if c is not None else None

    @property
    def exit_status(self):
        """The status ``torvale`` ends with after this solve."""
        return self.document.get("exit")

    # The policy, as the simulation follows it, at every state of broadcast arrays.
    def psi(self, z, k):
        """psi(z, k) = beta exp(P(z, ln k)): marginal utility net of the multiplier."""
        return self._core.psi(z, k)

    def consumption(self, z, k):
        return self._core.consumption(z, k)

    def next_capital(self, z, k):
        return self._core.next_capital(z, k)

    def multiplier(self, z, k):
        """The multiplier of the investment constraint: 0 where investment is positive."""
        return self._core.multiplier(z, k)

    def euler_errors(self, grid=100, threads=None):
        """The Euler-equation errors 1 - c~/c on an even grid of the domain.

        grid: points per variable, or (z points, k points). Returns z, k, the
        errors (z by k), where investment is zero, and the figures the check
        tallies (max_log10, mean_log10, points, ...).
        """
        gz, gk = (grid, grid) if _np.isscalar(grid) else grid
        return self._core.euler_errors(_whole(gz), _whole(gk), threads or 0)

    def simulate(self, paths=None, periods=None, burn_in=None, lags=None, seed=1, threads=None):
        """The model simulated as a run simulates it (nofs, nobs, ta, lags; --seed).

        Returns c, k (capital at the start of each period), z of shape
        (paths, periods) over each path's evaluation window (NaN for an
        abandoned path), and sd, dm and outside as the log reports them.
        """
        m = self.model
        return self._core.simulate(_whole(m.nofs if paths is None else paths),
                                   _whole(m.nobs if periods is None else periods),
                                   _whole(m.ta if burn_in is None else burn_in),
                                   _whole(m.lags if lags is None else lags), _whole(seed), threads or 0)

    def irf(self, shock=1.0, periods=40, paths=1000, burn_in=None, seed=1, threads=None):
        """Generalised impulse responses to an extra innovation of +-shock standard deviations.

        From `paths` states drawn from the ergodic set (burn_in periods from
        the steady state, the model's ta by default), each followed with and
        without the shock under the same future innovations. Per sign:
        consumption, capital, output (100 mean(ln x_shocked - ln x_base)),
        investment (100 mean difference / mean base investment) and the
        share of paths whose constraint binds, period by period.
        """
        return self._core.irf(float(shock), _whole(periods), _whole(paths),
                              -1 if burn_in is None else _whole(burn_in), _whole(seed), threads or 0)

    def to_json(self):
        """The result as ``torvale --json`` writes it."""
        if self._core.solved_here:
            return self._core.json()
        return _json.dumps(self.document, indent=2) + "\n"

    def save(self, path):
        with open(path, "w") as f:
            f.write(self.to_json())

    def __repr__(self):
        s = self.solver
        check = self.check
        verdict = "" if check is None else (", check passed" if check.passed else ", check failed")
        return f"<torvale.Solution {self.basis} of {self.model!r}: {s.message if s else 'read back'}{verdict}>"


def solve(model, basis=("tensor", 8, 8), method="collocation", expectation="quadrature", start="global",
          kdomain=None, threads=None, fast=False, verify=True, verify_tolerance=0.005, seed=1, nodes=(10, 10),
          gradtol=None, accuracy=None):
    """Solves the model as ``torvale`` does with the same settings and options.

    basis: ("tensor", degree1, degree2) or ("complete", degree). method:
    "collocation" (Newton-Raphson) or "least_squares" (BFGS on `nodes`
    knodes x znodes). expectation: "quadrature" or ("markov", nz). start:
    "global", "perturbation", a previous Solution (as --start FILE), or the
    starting coefficients themselves (as ParIni.txt). kdomain: None for
    [0.2, 2] k*, (lo, hi), or "auto". seed: the stream of the check's
    simulation (--seed). gradtol: QNP.txt's qn_gradtol.
    accuracy: the largest Euler-equation error at the simulated states
    wanted (as --accuracy): the basis is then the smallest of basis' kind
    that meets it, from the global solution; when none does, SolveError
    carries the best one.

    A solver that does not end normally raises SolveError; a solution that
    fails its check is returned with check.passed False and its reasons.
    """
    settings = model._settings(basis, method, expectation, nodes)
    coefficients, start_from = [], None
    if isinstance(start, Solution):
        start_from, kind = start._core, "solution"
    elif isinstance(start, str):
        kind = start
    else:
        coefficients, kind = [float(x) for x in _np.asarray(start, dtype=float).ravel()], "coefficients"
    if kdomain is None or kdomain == "auto":
        bounds = None
    else:
        bounds = (float(kdomain[0]), float(kdomain[1]))
    core = _torvale.solve(settings, kind, coefficients, start_from, bounds, kdomain == "auto", threads or 0,
                          bool(fast), bool(verify), float(verify_tolerance), _whole(seed),
                          None if gradtol is None else float(gradtol),
                          None if accuracy is None else float(accuracy))
    s = Solution(core, _json.loads(core.json()), model)
    if not core.accepted:
        o = s.solver
        raise SolveError(f"the solver ended with code {o.code}: {o.message}", s)
    if core.exit_status == 2 and accuracy is not None:
        raise SolveError(f"no basis reaches the accuracy {accuracy:g}", s)
    if core.exit_status == 2:  # the continuation's last stage was solved, but not the model's
        raise SolveError("the continuation did not reach the model of the settings", s)
    return s


def load(path):
    """A solution read back from what ``torvale --json`` (or Solution.save) wrote."""
    with open(path) as f:
        document = _json.load(f)
    coefficients, complete, degree, degree1, degree2 = _torvale.read_coefficients(str(path))
    st = document["settings"]
    model = Model(**{k: st[k] for k in _ECONOMY + tuple(_RUN)})
    basis = ("complete", degree) if complete else ("tensor", degree1, degree2)
    expectation = ("markov", st["nz"]) if st["mca"] else "quadrature"
    method = "least_squares" if st["lsq"] else "collocation"
    settings = model._settings(basis, method, expectation, (st["knodes"], st["znodes"]))
    lo, hi = document["domain"]["kdomain"]
    bounds = None if (lo, hi) == (0.2, 2.0) else (lo, hi)
    core = _torvale.solution(settings, bounds, list(coefficients))
    return Solution(core, document, model)
