"""Torvale's solved policy, evaluated from the JSON a run writes with --json.

psi(z, k) = beta * exp(P(zt, kt)), P a Chebyshev polynomial in
zt = (z - zmin) * 2 / (zmax - zmin) - 1 and
kt = (ln k - ln kmin) * 2 / (ln kmax - ln kmin) - 1 (no clamping: outside the
domain the polynomial is extrapolated, as in Torvale's simulation).
Tensor basis: the coefficient of T_p(zt) T_q(kt) stands at p * degree2 + q.
Complete basis: the terms p + q <= degree, q (the ln k power) outer, p inner.
Consumption is min(psi^(-1/eta), y): the constraint binds exactly where the
unconstrained choice would consume more than output.
"""

import json

import numpy as np


def _chebyshev(x, n):
    """T_0..T_{n-1} at x by the three-term recurrence (valid outside [-1, 1])."""
    T = np.empty((n,) + x.shape)
    T[0] = 1.0
    if n > 1:
        T[1] = x
    for j in range(2, n):
        T[j] = 2.0 * x * T[j - 1] - T[j - 2]
    return T


class TorvalePolicy:
    def __init__(self, result):
        s = result["settings"]
        self.alpha, self.beta, self.eta, self.delta = s["alpha"], s["beta"], s["eta"], s["delta"]
        self.rho, self.sigma = s["rho"], s["sigma"]
        d = result["domain"]
        self.zmin, self.zmax = d["zmin"], d["zmax"]
        self.kmin, self.kmax, self.kstar = d["kmin"], d["kmax"], d["kstar"]
        b = result["basis"]
        self.kind = b["kind"]
        coef = np.asarray(result["coefficients"], dtype=float)
        if self.kind == "tensor":
            d1, d2 = b["degree1"], b["degree2"]
            if len(coef) != d1 * d2:
                raise ValueError(f"tensor basis {d1}x{d2} with {len(coef)} coefficients")
            self.A = coef.reshape(d1, d2)  # A[p, q]: z power p, ln k power q
        elif self.kind == "complete":
            deg = b["degree"]
            A = np.zeros((deg + 1, deg + 1))
            i = 0
            for q in range(deg + 1):
                for p in range(deg + 1 - q):
                    A[p, q] = coef[i]
                    i += 1
            if i != len(coef):
                raise ValueError(f"complete basis of degree {deg} with {len(coef)} coefficients")
            self.A = A
        else:
            raise ValueError(f"unknown basis kind {self.kind!r}")

    @classmethod
    def from_file(cls, path):
        with open(path) as f:
            return cls(json.load(f))

    def log_psi(self, z, k):
        z, k = np.broadcast_arrays(np.asarray(z, float), np.asarray(k, float))
        zt = (z - self.zmin) * 2.0 / (self.zmax - self.zmin) - 1.0
        kt = (np.log(k) - np.log(self.kmin)) * 2.0 / (np.log(self.kmax) - np.log(self.kmin)) - 1.0
        Tz = _chebyshev(zt, self.A.shape[0])
        Tk = _chebyshev(kt, self.A.shape[1])
        return np.log(self.beta) + np.einsum("pq,p...,q...->...", self.A, Tz, Tk)

    def psi(self, z, k):
        return np.exp(self.log_psi(z, k))

    def unconstrained_consumption(self, z, k):
        return np.exp(-self.log_psi(z, k) / self.eta)

    def output(self, z, k):
        return np.exp(z) * np.asarray(k, float) ** self.alpha

    def consumption(self, z, k):
        return np.minimum(self.unconstrained_consumption(z, k), self.output(z, k))

    def binds(self, z, k):
        return self.unconstrained_consumption(z, k) > self.output(z, k)

    def next_capital(self, z, k):
        return self.output(z, k) + (1.0 - self.delta) * np.asarray(k, float) - self.consumption(z, k)


def euler_errors(policy, z, k, nodes=16):
    """Unit-free Euler-equation errors of a policy, as Torvale's check defines them.

    1 - c~/c with c~ the consumption the Euler equation asks for given the
    policy's choices next period (the expectation by a Gauss-Hermite rule of
    the innovation); where the constraint binds, the complementarity
    violation: 0 when the multiplier is not negative, else 1 - c~/y.
    `policy` needs consumption, next_capital, output, binds and psi.
    """
    x, w = np.polynomial.hermite_e.hermegauss(nodes)
    w = w / w.sum()
    z, k = np.broadcast_arrays(np.asarray(z, float), np.asarray(k, float))
    c = policy.consumption(z, k)
    kp = policy.next_capital(z, k)
    y = policy.output(z, k)
    b = policy.binds(z, k)
    zp = policy.rho * z[..., None] + policy.sigma * x
    kpp = np.broadcast_to(kp[..., None], zp.shape)
    cp = policy.consumption(zp, kpp)
    bp = policy.binds(zp, kpp)
    mup = np.where(bp, policy.output(zp, kpp) ** -policy.eta - policy.psi(zp, kpp), 0.0)
    ret = 1.0 - policy.delta + policy.alpha * np.exp(zp) * kpp ** (policy.alpha - 1.0)
    rhs = policy.beta * ((cp ** -policy.eta * ret - (1.0 - policy.delta) * mup) @ w)
    ct = rhs ** (-1.0 / policy.eta)
    return np.where(b, np.where(ct >= y, 0.0, 1.0 - ct / y), 1.0 - ct / c)
