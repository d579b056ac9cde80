#!/usr/bin/python3
"""Sweeps of realistic calibrations, written as Torvale folders.

    calibrations.py [--out DIR] SWEEP...     (SWEEP: A B C D R H S, or all)

Each sweep is a list of calibrations and a list of configurations (basis,
solver, expectation); every pair becomes DIR/SWEEP/<calibration>/<configuration>/
with a Parameters.txt, and DIR/SWEEP/sweep.json lists the runs. The draws are
seeded, so the same command writes the same files.
"""

import argparse
import json
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "work", "sweeps")

BASE = dict(lsq="F", mca="F", complete="F", initialize="F", knodes=10, znodes=10,
            degree1=8, degree2=8, degree=6, nobs=1000, nofs=1000, ta=100, lags=2, size=3.0, nz=9)

SZ_MAX = 0.35  # largest unconditional sd of z: beyond it productivity swings by e^±1 within 3 sd


def sensible(c, eta_max=25.0):
    sz = c["sigma"] / math.sqrt(1 - c["rho"] ** 2)
    return (0.2 <= c["alpha"] <= 0.6 and 0.9 <= c["beta"] <= 0.999 and 0.5 <= c["eta"] <= eta_max
            and 0.01 <= c["delta"] <= 1.0 and -0.5 < c["rho"] < 0.999
            and 0.001 <= c["sigma"] <= 0.15 and sz <= SZ_MAX)


def sig(x, digits=3):
    """x rounded to a few significant digits, as a user would write it."""
    return float(f"{x:.{digits}g}")


def cal(alpha, beta, eta, delta, rho, sigma, label=""):
    return dict(alpha=sig(alpha), beta=sig(beta, 4), eta=sig(eta), delta=sig(delta),
                rho=sig(rho), sigma=sig(sigma), label=label)


# --------------------------------------------------------------- configurations


def tensor(d1, d2=None, **kw):
    return dict(complete="F", degree1=d1, degree2=d2 or d1, **kw)


def complete(d, **kw):
    return dict(complete="T", degree=d, **kw)


def chain(n):
    return dict(mca="T", nz=n)


def lsq(nk=10, nzn=10):
    return dict(lsq="T", knodes=nk, znodes=nzn)


def describe(cfg):
    basis = (f"complete {cfg['degree']}" if cfg.get("complete") == "T"
             else f"{cfg.get('degree1', 8)}x{cfg.get('degree2', 8)} tensor")
    solver = (f"least squares {cfg.get('knodes', 10)}x{cfg.get('znodes', 10)} nodes"
              if cfg.get("lsq") == "T" else "collocation")
    expect = f"{cfg['nz']}-state chain" if cfg.get("mca") == "T" else "quadrature"
    size = f", size {cfg['size']}" if "size" in cfg else ""
    return f"{basis}, {solver}, {expect}{size}"


CONFIGS = {
    "A": {"t8": tensor(8), "c6": complete(6), "t8m15": dict(tensor(8), **chain(15))},
    "B": {"t8": tensor(8), "t10": tensor(10), "c6m15": dict(complete(6), **chain(15)),
          "lsq-c5": dict(complete(5), **lsq())},
    "H": {"t8": tensor(8), "t10": tensor(10), "c6": complete(6), "c6m15": dict(complete(6), **chain(15)),
          "lsq-c5": dict(complete(5), **lsq())},
    "C": {"t6": tensor(6), "c8": complete(8), "t8m21": dict(tensor(8), **chain(21)),
          "lsq-t6": dict(tensor(6), **lsq())},
    "D": {"t4": tensor(4), "c6": complete(6), "t10m31": dict(tensor(10), **chain(31)),
          "lsq-c7": dict(complete(7), **lsq())},
}


# ----------------------------------------------------------------- calibrations


def _draw(rng, n, draw_one, eta_max=25.0):
    out = []
    while len(out) < n:
        c = draw_one(rng)
        if sensible(c, eta_max):
            out.append(c)
    return out


def _loguniform(rng, lo, hi):
    return math.exp(rng.uniform(math.log(lo), math.log(hi)))


def sweep_a():
    """Broad, everyday calibrations: quarterly to annual, moderate risk aversion."""
    def one(rng):
        return cal(rng.uniform(0.25, 0.45), rng.uniform(0.95, 0.995), _loguniform(rng, 1, 6),
                   _loguniform(rng, 0.015, 0.15), rng.uniform(0.7, 0.98),
                   _loguniform(rng, 0.004, 0.04), "broad")
    return _draw(np.random.default_rng(101), 48, one)


def sweep_b():
    """Groups of calibrations, each stressing one feature."""
    rng = np.random.default_rng(202)
    U = rng.uniform
    groups = [
        (6, "quarterly", lambda: cal(U(.3, .4), U(.985, .995), U(1, 3), U(.015, .03), U(.9, .97), U(.005, .02))),
        (5, "annual", lambda: cal(U(.3, .4), U(.94, .97), U(1, 3), U(.06, .12), U(.7, .9), U(.01, .04))),
        (4, "high risk aversion", lambda: cal(U(.3, .4), U(.98, .995), U(5, 12), U(.02, .08), U(.85, .95), U(.005, .03))),
        (3, "low risk aversion", lambda: cal(U(.3, .4), U(.98, .995), U(.5, .8), U(.02, .08), U(.85, .95), U(.005, .03))),
        (4, "near unit root", lambda: cal(U(.3, .4), U(.985, .995), U(1, 3), U(.015, .05), U(.98, .995), U(.002, .008))),
        (5, "low persistence", lambda: cal(U(.3, .4), U(.95, .99), U(1, 3), U(.02, .1), U(-.3, .2), U(.01, .05))),
        (3, "rho near .5", lambda: cal(U(.3, .4), U(.95, .99), U(1, 3), U(.02, .1), U(.45, .55), U(.01, .05))),
        (2, "tiny shocks", lambda: cal(U(.3, .4), U(.98, .995), U(1, 3), U(.02, .05), U(.9, .95), U(.001, .002))),
        (2, "large shocks", lambda: cal(U(.3, .4), U(.95, .99), U(1, 3), U(.05, .1), U(.3, .7), U(.08, .15))),
        (3, "full depreciation", lambda: dict(cal(U(.25, .4), U(.9, .97), U(.7, 3), 1.0, U(.7, .95), U(.01, .05)))),
        (3, "high depreciation", lambda: cal(U(.25, .4), U(.9, .97), U(1, 3), U(.2, .6), U(.7, .95), U(.01, .05))),
    ]
    out = []
    for n, label, f in groups:
        got = 0
        while got < n:
            c = f()
            c["label"] = label
            if sensible(c):
                out.append(c)
                got += 1
    return out


def sweep_c():
    """Harder kinds: very high risk aversion, large capital shares, kinks in corners."""
    rng = np.random.default_rng(303)
    U = rng.uniform
    groups = [
        (8, "very high risk aversion", lambda: cal(U(.3, .4), U(.98, .995), U(12, 20), U(.02, .06), U(.9, .97), U(.005, .02))),
        (6, "large capital share, eta 8-10", lambda: cal(U(.45, .55), U(.98, .995), U(8, 10), U(.02, .06), U(.9, .97), U(.005, .02))),
        (8, "small delta, kink in a far corner", lambda: cal(U(.3, .4), U(.985, .995), U(1, 3), U(.01, .02), U(.9, .95), U(.01, .03))),
        (6, "low eta, large shocks", lambda: cal(U(.25, .4), U(.97, .99), U(.5, 1), U(.02, .05), U(.85, .95), U(.03, .08))),
        (4, "patient", lambda: cal(U(.3, .4), U(.995, .999), U(1, 4), U(.01, .03), U(.9, .97), U(.005, .02))),
        (4, "impatient annual", lambda: cal(U(.25, .45), U(.9, .93), U(1, 5), U(.08, .2), U(.6, .9), U(.01, .05))),
    ]
    out = []
    for n, label, f in groups:
        got = 0
        while got < n:
            c = f()
            c["label"] = label
            if sensible(c):
                out.append(c)
                got += 1
    return out


def sweep_d():
    """Calibrations of the published literature (as commonly quoted)."""
    L = [
        (.36, .99, 1, .025, .95, .007, "standard quarterly RBC, log utility"),
        (.36, .99, 2, .025, .95, .007, "standard quarterly RBC, eta 2"),
        (.36, .99, 5, .025, .95, .007, "standard quarterly RBC, eta 5"),
        (.36, .99, 1, .025, .95, .00712, "Hansen (1985) indivisible labour calibration, capital side"),
        (.36, .99, 1, .025, .95, .0076, "Kydland-Prescott style quarterly"),
        (.33, .984, 1, .025, .979, .0072, "King-Plosser-Rebelo quarterly"),
        (.40, .987, 1, .012, .95, .007, "Cooley-Prescott quarterly"),
        (.40, .9896, 2, .0196, .95, .007, "algorithm-comparison benchmark"),
        (.40, .9896, .75, .0196, .95, .007, "algorithm-comparison, low risk aversion"),
        (.40, .9896, 10, .0196, .95, .007, "algorithm-comparison, eta 10"),
        (.40, .9896, 50, .0196, .95, .007, "algorithm-comparison extreme, eta 50"),
        (.40, .9896, 2, .0196, .95, .035, "algorithm-comparison extreme, sigma .035"),
        (.40, .9896, 50, .0196, .95, .035, "algorithm-comparison extreme, eta 50 and sigma .035"),
        (.40, .9896, 10, .0196, .95, .035, "algorithm-comparison, eta 10 and sigma .035"),
        (.36, .99, 1, .025, .95, .01, "accuracy-test suite quarterly, sigma .01"),
        (.36, .99, 2, .025, .95, .02, "accuracy-test suite quarterly, sigma .02"),
        (.36, .99, 5, .025, .95, .02, "accuracy-test suite quarterly, eta 5 sigma .02"),
        (.33, .96, 1, .1, .9, .02, "textbook annual"),
        (.33, .96, 2, .1, .9, .02, "textbook annual, eta 2"),
        (.30, .95, 1, .1, .95, .01, "textbook annual, persistent"),
        (.33, .95, 2, .1, .8, .05, "textbook annual, large shocks"),
        (.25, .95, 1, .1, .8, .01, "annual projection-methods example, eta 1"),
        (.25, .95, 5, .1, .8, .01, "annual projection-methods example, eta 5"),
        (.34, .95, 2, .1, .9, .008, "annual accuracy-analysis example"),
        (.36, .95, 1, 1.0, .95, .01, "Brock-Mirman, closed form"),
        (.33, .95, 1, 1.0, .9, .02, "Brock-Mirman annual"),
        (.36, .95, 2, 1.0, .95, .01, "full depreciation, eta 2"),
        (.30, .99, 1, .02, .9, .04, "occasionally binding investment, log utility"),
        (.30, .99, 2, .02, .9, .04, "occasionally binding investment, eta 2"),
        (.30, .99, 2, .02, .9, .08, "occasionally binding investment, large shocks"),
    ]
    out = [dict(alpha=a, beta=b, eta=float(e), delta=d, rho=r, sigma=s, label=lab)
           for a, b, e, d, r, s, lab in L]
    # eta 50 is outside the everyday range but is what the comparison papers report.
    assert all(sensible(c, eta_max=50.0) for c in out)
    return out


def sweep_h():
    """Held out: drawn after the rules of the start were settled on A to R, so
    that their figures are measured on calibrations nobody tuned to. Everyday
    and stressed calibrations alike, from one broad distribution."""
    def one(rng):
        quarterly = rng.uniform() < 0.6
        if quarterly:
            return cal(rng.uniform(0.25, 0.45), rng.uniform(0.975, 0.997), _loguniform(rng, 0.5, 12),
                       _loguniform(rng, 0.01, 0.06), rng.uniform(0.6, 0.99), _loguniform(rng, 0.002, 0.05),
                       "held-out quarterly")
        return cal(rng.uniform(0.25, 0.45), rng.uniform(0.9, 0.97), _loguniform(rng, 0.5, 12),
                   _loguniform(rng, 0.05, 0.4), rng.uniform(0.0, 0.95), _loguniform(rng, 0.005, 0.08),
                   "held-out annual")
    return _draw(np.random.default_rng(808), 40, one)


def sweep_r(seed=505):
    """Random (calibration, configuration) pairs, as a population of users would run."""
    rng = np.random.default_rng(seed)
    U = rng.uniform
    pairs = []
    while len(pairs) < 100:
        quarterly = U() < 0.6
        if quarterly:
            c = cal(U(.25, .45), U(.975, .997), _loguniform(rng, .7, 12), U(.01, .05),
                    U(.8, .985), _loguniform(rng, .003, .03), "random quarterly")
        else:
            c = cal(U(.25, .5), U(.9, .97), _loguniform(rng, .7, 12),
                    1.0 if U() < .1 else U(.05, .3), U(-.2, .95), _loguniform(rng, .005, .08),
                    "random annual")
        if not sensible(c):
            continue
        cfg = {}
        if U() < 0.6:
            d1 = int(rng.integers(4, 11))
            d2 = d1 if U() < 0.7 else int(rng.integers(4, 11))
            cfg.update(tensor(d1, d2))
            ncoef = d1 * d2
        else:
            d = int(rng.integers(3, 10))
            cfg.update(complete(d))
            ncoef = (d + 1) * (d + 2) // 2
        if U() < 0.3:
            n = int(rng.integers(8, 16))
            while n * n < ncoef:
                n += 1
            cfg.update(lsq(n, n))
        if U() < 0.35:
            cfg.update(chain(int(rng.choice([9, 11, 15, 21, 31]))))
        cfg["size"] = float(rng.choice([2.5, 3.0, 3.0, 3.0, 3.5, 4.0]))
        pairs.append((c, cfg))
    return pairs


def sweep_s():
    """Held out as H: random pairs as R, from another seed."""
    return sweep_r(909)


SWEEPS = {"A": sweep_a, "B": sweep_b, "C": sweep_c, "D": sweep_d, "R": sweep_r, "H": sweep_h, "S": sweep_s}


def runs(sweep):
    """[(calibration id, calibration, configuration id, configuration)] of a sweep."""
    if sweep in ("R", "S"):
        return [(f"{sweep.lower()}{i:03d}", c, "own", cfg) for i, (c, cfg) in enumerate(SWEEPS[sweep](), 1)]
    cals = SWEEPS[sweep]()
    return [(f"{sweep.lower()}{i:02d}", c, name, cfg)
            for i, c in enumerate(cals, 1) for name, cfg in CONFIGS[sweep].items()]


def parameters_text(c, cfg):
    s = dict(BASE)
    s.update(cfg)
    for key in ("alpha", "beta", "eta", "delta", "rho", "sigma"):
        s[key] = c[key]
    order = ["lsq", "mca", "complete", "initialize", "knodes", "znodes"]
    order += ["degree"] if s["complete"] == "T" else ["degree1", "degree2"]
    order += ["nobs", "nofs", "ta", "lags", "size", "nz", "alpha", "beta", "eta", "delta", "rho", "sigma"]
    return "".join(f"{key}={s[key]!r}\n" if isinstance(s[key], float) else f"{key}={s[key]}\n"
                   for key in order)


def write(sweep, out):
    root = os.path.join(out, sweep)
    listing = []
    for cid, c, name, cfg in runs(sweep):
        folder = os.path.join(cid, name)
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, "Parameters.txt"), "w") as f:
            f.write(parameters_text(c, cfg))
        listing.append(dict(sweep=sweep, calibration=cid, configuration=name, folder=folder,
                            values={k: c[k] for k in ("alpha", "beta", "eta", "delta", "rho", "sigma")},
                            label=c.get("label", ""), describe=describe(cfg),
                            nofs=BASE["nofs"], periods=BASE["nobs"] + BASE["ta"] + BASE["lags"] + 1))
    with open(os.path.join(root, "sweep.json"), "w") as f:
        json.dump(dict(sweep=sweep, runs=listing), f, indent=1)
    return root, listing


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("sweeps", nargs="+", help="A B C D R H S, or all")
    ap.add_argument("--out", default=DEFAULT_OUT)
    a = ap.parse_args(argv)
    names = list(SWEEPS) if a.sweeps == ["all"] else a.sweeps
    for s in names:
        if s not in SWEEPS:
            ap.error(f"unknown sweep {s!r}")
        root, listing = write(s, a.out)
        ncal = len({r["calibration"] for r in listing})
        print(f"{s}: {ncal} calibrations, {len(listing)} runs in {root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
