#!/usr/bin/python3
"""Reference global solution of the growth model with irreversible investment.

Independent of Torvale's projection method: time iteration by the endogenous
grid method on a fine grid of (z, ln k).

    y = e^z k^alpha,  k' = y + (1 - delta) k - c,  k' >= (1 - delta) k,
    u'(c) = c^-eta,   z' = rho z + eps,  eps ~ N(0, sigma^2),
    u'(c) - mu = beta E[ u'(c')(1 - delta + alpha e^z' k'^(alpha-1)) - (1 - delta) mu' | z ],
    mu >= 0,  mu (k' - (1 - delta) k) = 0.

What is iterated is the unconstrained consumption c_u(z, k): the c that
satisfies the Euler equation with equality given next period's policy.
Consumption is min(c_u, y) and the constraint binds exactly where c_u > y
(the problem is concave in k' for given z, so the constrained choice is the
bound whenever the unconstrained one lies below it). c_u is smooth in z and
continuously differentiable in k, so interpolating it is accurate; the kink
of consumption comes only from the exact min with output.

The expectation: with Phi(z, k') = E[g(z', k') | z] and
g = u'(c)(1 - delta + f_k) - (1 - delta) mu, which simplifies to
g = u'(c) f_k + (1 - delta) beta Phi(z, k'(z, k)) in every state. g is known
on the z grid; it is interpolated in z' by a not-a-knot cubic spline
(linear beyond the grid's ends) and that interpolant is integrated exactly
against the normal density of z' (piecewise Gauss-Legendre between the
spline's knots, the density cut at 8.5 sd where the lost mass is 2e-17).
The result is one fixed matrix W with Phi = W @ G.

The endogenous grid step: for every z_i and every k'_j of the grid,
c = (beta Phi)^(-1/eta) and k solves e^z k^alpha + (1 - delta) k = c + k'_j
(Newton in ln k; convex, so it converges from any start). ln c is then
interpolated back onto the fixed ln k grid by local 4-point Lagrange
interpolation (linear beyond the endogenous points).

The k grid is widened until a long simulation under the solved policy stays
well inside it (the margins are in ln k).
"""

import argparse
import hashlib
import json
import math
import os
import sys

import numpy as np
from numpy.polynomial.legendre import leggauss
from scipy.interpolate import CubicSpline, RectBivariateSpline

# Bump whenever the numerics change, so cached solutions are not reused.
VERSION = 4

DEFAULT_NZ = 161
DEFAULT_NK = 401
Z_WIDTH = 6.0  # half-width of the z grid in unconditional sd of z
SIM_MARGIN = 0.5  # ln k distance the widening simulation keeps from the grid's ends
TOL = 1e-13  # sup change of ln c_u between iterations at which time iteration stops
MAX_ITER = 20000

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CACHE = os.path.join(HERE, "work", "cache")


def steady_state(alpha, beta, delta):
    return (alpha * beta / (1.0 - beta * (1.0 - delta))) ** (1.0 / (1.0 - alpha))


def sd_z(rho, sigma):
    return sigma / math.sqrt(1.0 - rho * rho)


# ---------------------------------------------------------------- expectation


def expectation_matrix(zg, rho, sigma, nq=8, cut=8.5):
    """W[i, l]: weight of g(z_l) in E[g(z') | z_i], exact for the spline of g."""
    n = len(zg)
    spline = CubicSpline(zg, np.eye(n), bc_type="not-a-knot")
    end_lo, end_hi = spline(zg[0]), spline(zg[-1])
    slope_lo, slope_hi = spline(zg[0], 1), spline(zg[-1], 1)
    gx, gw = leggauss(nq)
    piece = 0.5 * sigma  # no Gauss-Legendre piece wider than half an sd
    W = np.empty((n, n))
    for i in range(n):
        m = rho * zg[i]
        lo, hi = m - cut * sigma, m + cut * sigma
        knots = zg[(zg > lo) & (zg < hi)]
        bounds = np.concatenate(([lo], knots, [hi]))
        a_list, b_list = [], []
        for a, b in zip(bounds[:-1], bounds[1:]):
            parts = max(1, int(math.ceil((b - a) / piece)))
            edges = np.linspace(a, b, parts + 1)
            a_list.append(edges[:-1])
            b_list.append(edges[1:])
        a = np.concatenate(a_list)
        b = np.concatenate(b_list)
        half = 0.5 * (b - a)
        x = (0.5 * (a + b))[:, None] + half[:, None] * gx[None, :]
        w = half[:, None] * gw[None, :]
        x = x.ravel()
        w = w.ravel() * np.exp(-0.5 * ((x - m) / sigma) ** 2) / (sigma * math.sqrt(2 * math.pi))
        inside = (x >= zg[0]) & (x <= zg[-1])
        B = np.empty((len(x), n))
        B[inside] = spline(x[inside])
        below = x < zg[0]
        above = x > zg[-1]
        B[below] = end_lo[None, :] + (x[below] - zg[0])[:, None] * slope_lo[None, :]
        B[above] = end_hi[None, :] + (x[above] - zg[-1])[:, None] * slope_hi[None, :]
        W[i] = w @ B
    return W


# --------------------------------------------------------------- interpolation


def interp_rows(X, Y, xq):
    """Row-wise local cubic (4-point Lagrange) interpolation; linear outside.

    X, Y: (rows, n), each row of X increasing. xq: (rows, m) or (m,).
    """
    rows, n = X.shape
    xq = np.broadcast_to(xq, (rows,) + np.shape(xq)[-1:])
    m = xq.shape[1]
    idx = np.empty((rows, m), dtype=np.intp)
    for r in range(rows):
        idx[r] = np.searchsorted(X[r], xq[r])
    j0 = np.clip(idx - 2, 0, n - 4)
    cols = j0[:, :, None] + np.arange(4)[None, None, :]
    xs = np.take_along_axis(X, cols.reshape(rows, -1), axis=1).reshape(rows, m, 4)
    ys = np.take_along_axis(Y, cols.reshape(rows, -1), axis=1).reshape(rows, m, 4)
    d = xq[:, :, None] - xs
    out = np.zeros((rows, m))
    for a in range(4):
        la = np.ones((rows, m))
        for b in range(4):
            if b != a:
                la = la * d[:, :, b] / (xs[:, :, a] - xs[:, :, b])
        out += la * ys[:, :, a]
    lo = xq < X[:, :1]
    hi = xq > X[:, -1:]
    if lo.any():
        s = (Y[:, 1] - Y[:, 0]) / (X[:, 1] - X[:, 0])
        lin = Y[:, :1] + s[:, None] * (xq - X[:, :1])
        out[lo] = lin[lo]
    if hi.any():
        s = (Y[:, -1] - Y[:, -2]) / (X[:, -1] - X[:, -2])
        lin = Y[:, -1:] + s[:, None] * (xq - X[:, -1:])
        out[hi] = lin[hi]
    return out


# ------------------------------------------------------------------- solution


class Solution:
    """The solved policy on its grid; evaluation by bicubic splines of ln c_u."""

    def __init__(self, params, zg, lkg, lcu, lce, iterations=0, change=0.0):
        self.params = dict(params)
        self.alpha = params["alpha"]
        self.beta = params["beta"]
        self.eta = params["eta"]
        self.delta = params["delta"]
        self.rho = params["rho"]
        self.sigma = params["sigma"]
        self.kstar = steady_state(self.alpha, self.beta, self.delta)
        self.sdz = sd_z(self.rho, self.sigma)
        self.zg = np.asarray(zg)
        self.lkg = np.asarray(lkg)
        self.lcu = np.asarray(lcu)
        self.lce = np.asarray(lce)  # ln of (beta Phi(z, k'))^(-1/eta) on the grid of k'
        self.iterations = iterations
        self.change = change
        self._spline = RectBivariateSpline(self.zg, self.lkg, self.lcu, kx=3, ky=3, s=0)
        self._spline_e = RectBivariateSpline(self.zg, self.lkg, self.lce, kx=3, ky=3, s=0)

    @property
    def kmin(self):
        return math.exp(self.lkg[0])

    @property
    def kmax(self):
        return math.exp(self.lkg[-1])

    def _prepare(self, z, k):
        z = np.asarray(z, dtype=float)
        k = np.asarray(k, dtype=float)
        z, k = np.broadcast_arrays(z, k)
        zc = np.clip(z, self.zg[0], self.zg[-1])
        lk = np.clip(np.log(k), self.lkg[0], self.lkg[-1])
        cu = np.exp(self._spline.ev(zc.ravel(), lk.ravel())).reshape(z.shape)
        y = np.exp(z) * k ** self.alpha
        return z, k, cu, y

    def unconstrained_consumption(self, z, k):
        return self._prepare(z, k)[2]

    def consumption(self, z, k):
        _, _, cu, y = self._prepare(z, k)
        return np.minimum(cu, y)

    def next_capital(self, z, k):
        _, k, cu, y = self._prepare(z, k)
        return y + (1.0 - self.delta) * k - np.minimum(cu, y)

    def binds(self, z, k):
        _, _, cu, y = self._prepare(z, k)
        return cu > y

    def output(self, z, k):
        return np.exp(z) * np.asarray(k, float) ** self.alpha

    def psi(self, z, k):
        """beta E[...] at the chosen k': the marginal utility net of the multiplier."""
        z, k = np.broadcast_arrays(np.asarray(z, float), np.asarray(k, float))
        zc = np.clip(z, self.zg[0], self.zg[-1])
        lkp = np.clip(np.log(self.next_capital(z, k)), self.lkg[0], self.lkg[-1])
        return np.exp(-self.eta * self._spline_e.ev(zc.ravel(), lkp.ravel())).reshape(z.shape)

    def simulate(self, paths, periods, burn_in=0, seed=0, z0=0.0):
        """Capital paths under the policy: array (paths, periods + 1).

        Each path starts at z = z0 and k = k*, runs burn_in + periods periods
        and keeps capital at the start of the last `periods` of them and the
        capital chosen in the last one (burn_in = 0 keeps k(1) = k*).
        """
        rng = np.random.default_rng(seed)
        T = burn_in + periods
        z = np.full(paths, float(z0))
        k = np.full(paths, self.kstar)
        out = np.empty((paths, periods + 1))
        if burn_in == 0:
            out[:, 0] = k
        for t in range(T):
            k = self.next_capital(z, k)
            z = self.rho * z + self.sigma * rng.standard_normal(paths)
            s = t + 1 - burn_in
            if s >= 0:
                out[:, s] = k
        return out

    def outside_counts(self, kmin, kmax, paths, periods, seed=0):
        """Paths whose capital falls below kmin / rises above kmax, as Torvale counts them.

        A path holds `periods` periods from z = 0, k = k*; its capital k(1..T+1)
        is tested, the discarded periods included.
        """
        ks = self.simulate(paths, periods, burn_in=0, seed=seed)
        return int((ks.min(axis=1) < kmin).sum()), int((ks.max(axis=1) > kmax).sum())

    def save(self, path):
        tmp = path + ".tmp.npz"
        np.savez(tmp, zg=self.zg, lkg=self.lkg, lcu=self.lcu, lce=self.lce,
                 params=json.dumps(self.params), iterations=self.iterations, change=self.change)
        os.replace(tmp, path)

    @classmethod
    def load(cls, path):
        d = np.load(path)
        return cls(json.loads(str(d["params"])), d["zg"], d["lkg"], d["lcu"], d["lce"],
                   int(d["iterations"]), float(d["change"]))


# ------------------------------------------------------------- time iteration


def _resources_to_capital(z, R, alpha, delta, lk0):
    """ln k solving e^z k^alpha + (1 - delta) k = R, elementwise (Newton in ln k)."""
    if delta == 1.0:
        return (np.log(R) - z) / alpha
    lk = lk0.copy()
    for _ in range(60):
        a = np.exp(z + alpha * lk)
        b = (1.0 - delta) * np.exp(lk)
        step = (a + b - R) / (alpha * a + b)
        lk -= step
        if np.max(np.abs(step)) < 1e-15:
            break
    return lk


def time_iteration(params, zg, lkg, lcu0=None, tol=TOL, max_iter=MAX_ITER):
    alpha, beta, eta = params["alpha"], params["beta"], params["eta"]
    delta, rho, sigma = params["delta"], params["rho"], params["sigma"]
    W = expectation_matrix(zg, rho, sigma)
    Z = zg[:, None]
    K = np.exp(lkg)[None, :]
    Y = np.exp(Z) * K ** alpha
    FK = alpha * np.exp(Z) * K ** (alpha - 1.0)
    shifted = np.broadcast_to(lkg + math.log(1.0 - delta), (len(zg), len(lkg))) if delta < 1.0 else None
    LKG = np.broadcast_to(lkg, (len(zg), len(lkg)))
    # Marginal utility is measured relative to the steady state's, (c/c*)^-eta,
    # so that large eta neither overflows nor underflows.
    kstar = steady_state(alpha, beta, delta)
    lcs = math.log(kstar ** alpha - delta * kstar)
    if lcu0 is None:
        share = 1.0 - delta * kstar ** (1.0 - alpha)  # c*/y* at the steady state
        lcu = np.log(share * Y)
    else:
        lcu = lcu0.copy()
    phi = np.exp(-eta * (lcu - lcs)) / beta
    lk_endo = np.broadcast_to(lkg, (len(zg), len(lkg))).copy()
    change = np.inf
    for it in range(1, max_iter + 1):
        cu = np.exp(lcu)
        bind = cu > Y
        c = np.where(bind, Y, cu)
        G = np.exp(-eta * (np.log(c) - lcs)) * (1.0 - delta + FK)
        if delta < 1.0 and bind.any():
            phi_at_bound = interp_rows(LKG, phi, shifted)
            G_bind = np.exp(-eta * (np.log(Y) - lcs)) * FK + (1.0 - delta) * beta * phi_at_bound
            G = np.where(bind, G_bind, G)
        phi = W @ G
        lc_endo = lcs - np.log(beta * phi) / eta
        R = np.exp(lc_endo) + K
        lk_endo = _resources_to_capital(Z, R, alpha, delta, lk_endo)
        lcu_new = interp_rows(lk_endo, lc_endo, lkg)
        change = float(np.max(np.abs(lcu_new - lcu)))
        lcu = lcu_new
        if not np.isfinite(change):
            raise RuntimeError("time iteration diverged")
        if change < tol:
            break
    return lcu, lc_endo, it, change


def _grid(params, nz, nk, lo, hi):
    s = sd_z(params["rho"], params["sigma"])
    zg = np.linspace(-Z_WIDTH * s, Z_WIDTH * s, nz)
    lks = math.log(steady_state(params["alpha"], params["beta"], params["delta"]))
    lkg = np.linspace(lks + lo, lks + hi, nk)
    return zg, lkg


def _initial_range(params):
    """ln(k/k*) bounds to start from: at least [0.1, 4] k*, wider with the shock."""
    s = sd_z(params["rho"], params["sigma"]) / (1.0 - params["alpha"])
    return -max(math.log(10.0), 6.0 * s), max(math.log(4.0), 6.0 * s)


def _cache_key(params, nz, nk, extra):
    text = json.dumps({"v": VERSION, "p": [repr(float(params[n])) for n in
                       ("alpha", "beta", "eta", "delta", "rho", "sigma")],
                       "nz": nz, "nk": nk, "extra": extra}, sort_keys=True)
    return hashlib.sha1(text.encode()).hexdigest()[:16]


def solve(alpha, beta, eta, delta, rho, sigma, nz=DEFAULT_NZ, nk=DEFAULT_NK,
          krange=None, cache=DEFAULT_CACHE, widen=True, verbose=False):
    """The reference solution, from the cache when it was solved before.

    krange: (lo, hi) bounds of ln(k/k*) to use as given (no widening).
    cache: folder for .npz files, or None.
    """
    params = dict(alpha=float(alpha), beta=float(beta), eta=float(eta),
                  delta=float(delta), rho=float(rho), sigma=float(sigma))
    if not (0 < alpha < 1 and 0 < beta < 1 and 0 < delta <= 1 and eta > 0
            and -1 < rho < 1 and sigma > 0):
        raise ValueError(f"calibration out of range: {params}")
    path = None
    if cache:
        key = _cache_key(params, nz, nk, list(krange) if krange else "auto")
        path = os.path.join(cache, f"ref-{key}.npz")
        if os.path.exists(path):
            return Solution.load(path)
    lo, hi = krange if krange else _initial_range(params)
    for attempt in range(8):
        zg, lkg = _grid(params, nz, nk, lo, hi)
        # From the same guess on every grid: a wider grid started from the
        # narrower one's solution, held constant beyond its ends, can diverge.
        lcu, lce, its, change = time_iteration(params, zg, lkg)
        sol = Solution(params, zg, lkg, lcu, lce, its, change)
        if verbose:
            print(f"grid ln(k/k*) [{lo:.3f}, {hi:.3f}]: {its} iterations, change {change:.1e}",
                  file=sys.stderr)
        if krange or not widen:
            break
        ks = np.log(sol.simulate(1000, 3000, burn_in=0, seed=12345) / sol.kstar)
        kl, kh = float(ks.min()), float(ks.max())
        new_lo = min(lo, kl - 2 * SIM_MARGIN) if kl < lo + SIM_MARGIN else lo
        new_hi = max(hi, kh + 2 * SIM_MARGIN) if kh > hi - SIM_MARGIN else hi
        if new_lo == lo and new_hi == hi:
            break
        lo, hi = new_lo, new_hi
    if path:
        os.makedirs(cache, exist_ok=True)
        sol.save(path)
    return sol


# ------------------------------------------------------------------------ CLI


def main(argv=None):
    ap = argparse.ArgumentParser(description="Reference global solution: c on a table of states")
    for name, default in (("alpha", 0.36), ("beta", 0.99), ("eta", 2.0), ("delta", 0.025),
                          ("rho", 0.95), ("sigma", 0.0072)):
        ap.add_argument("--" + name, type=float, default=default)
    ap.add_argument("--nz", type=int, default=DEFAULT_NZ)
    ap.add_argument("--nk", type=int, default=DEFAULT_NK)
    ap.add_argument("--no-cache", action="store_true")
    a = ap.parse_args(argv)
    sol = solve(a.alpha, a.beta, a.eta, a.delta, a.rho, a.sigma, nz=a.nz, nk=a.nk,
                cache=None if a.no_cache else DEFAULT_CACHE, verbose=True)
    print(f"k* = {sol.kstar:.10g}, sd(z) = {sol.sdz:.6g}, grid k in [{sol.kmin / sol.kstar:.4g}, "
          f"{sol.kmax / sol.kstar:.4g}] k*, {len(sol.zg)} x {len(sol.lkg)}, "
          f"{sol.iterations} iterations, last change {sol.change:.1e}")
    fr = [0.5, 0.75, 1.0, 1.25, 1.5]
    print("c(z, k); * where the constraint binds")
    print("z/sd(z) " + "".join(f"{f:>14.2f}k*" for f in fr))
    for zs in (-2, -1, 0, 1, 2):
        z = zs * sol.sdz
        k = np.array(fr) * sol.kstar
        c = sol.consumption(np.full(5, z), k)
        b = sol.binds(np.full(5, z), k)
        print(f"{zs:>7d} " + "".join(f"{v:>15.8g}{'*' if bb else ' '}" for v, bb in zip(c, b)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
