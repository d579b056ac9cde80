#!/usr/bin/python3
"""How accurate the reference solution is: the closed-form model and grid refinement.

    check_reference.py

Prints the largest relative error in c against the closed form (eta = 1,
delta = 1) and, for a smooth and a binding-heavy calibration, the largest
relative difference in c on the central region (z within +-2 sd(z), k within
0.5-1.5 k*, 21 x 41 states) between each grid and the finest one, all on the
same k range. The default grid is the one marked *.
"""

import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import time  # noqa: E402

import numpy as np  # noqa: E402

import reference as R  # noqa: E402
from torvale_policy import euler_errors  # noqa: E402


def central(sol):
    z = np.linspace(-2, 2, 21)[:, None] * sol.sdz
    k = np.linspace(0.5, 1.5, 41)[None, :] * sol.kstar
    return np.broadcast_arrays(z, k)


def closed_form():
    for alpha, beta, rho, sigma in [(0.36, 0.95, 0.95, 0.01), (0.3, 0.9, -0.3, 0.1)]:
        params = dict(alpha=alpha, beta=beta, eta=1.0, delta=1.0, rho=rho, sigma=sigma)
        zg, lkg = R._grid(params, R.DEFAULT_NZ, R.DEFAULT_NK, -2.3, 1.4)
        Y = np.exp(zg[:, None] + alpha * lkg[None, :])
        t = time.time()
        lcu, _, its, _ = R.time_iteration(params, zg, lkg, np.log(0.3 * Y))
        sol = R.Solution(params, zg, lkg, lcu, lcu)
        z, k = central(sol)
        err = np.max(np.abs(sol.consumption(z, k) / ((1 - alpha * beta) * np.exp(z) * k ** alpha) - 1))
        print(f"closed form alpha {alpha} beta {beta} rho {rho} sigma {sigma}: max rel error in c "
              f"{err:.1e} ({its} iterations from c = 0.3 y, {time.time() - t:.1f} s)")


def refinement(cal, grids, finest):
    ref = R.solve(*cal, nz=finest[0], nk=finest[1], krange=(-2.3, 2.0), cache=None)
    z, k = central(ref)
    c_ref = ref.consumption(z, k)
    print(f"calibration alpha, beta, eta, delta, rho, sigma = {cal}: the constraint binds at "
          f"{100 * ref.binds(z, k).mean():.0f} % of the central states; finest grid {finest[0]} x {finest[1]}")
    for nz, nk in grids:
        t = time.time()
        s = R.solve(*cal, nz=nz, nk=nk, krange=(-2.3, 2.0), cache=None)
        d = np.abs(s.consumption(z, k) / c_ref - 1)
        e = np.abs(euler_errors(s, z, k, nodes=100))
        mark = "*" if (nz, nk) == (R.DEFAULT_NZ, R.DEFAULT_NK) else " "
        print(f"  {mark}{nz:4d} x {nk:4d}: max rel diff in c {d.max():.1e}, Euler error (100-node "
              f"Gauss-Hermite) max {e.max():.1e}, {s.iterations} iterations, {time.time() - t:.1f} s")


def main():
    closed_form()
    grids = [(41, 161), (81, 321), (121, 401), (R.DEFAULT_NZ, R.DEFAULT_NK), (241, 601)]
    refinement((0.36, 0.99, 2.0, 0.025, 0.95, 0.007), grids, (321, 801))
    refinement((0.3, 0.99, 2.0, 0.02, 0.9, 0.10), grids, (321, 801))


if __name__ == "__main__":
    main()
