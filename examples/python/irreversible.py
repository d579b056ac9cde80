"""Torvale from Python: solve two calibrations, look at consumption c(z, k)
and at the responses to a good and a bad shock of the same size.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/irreversible.py [FOLDER]

With matplotlib the figures go to FOLDER (the working directory by default)
as consumption.png and responses.png; without it the figures are printed.
"""

import sys

import numpy as np

import torvale

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    plt = None

folder = sys.argv[1] if len(sys.argv) > 1 else "."

# The quarterly model, where investment never stops, and a volatile one
# with slow depreciation, where a bad shock often stops it.
smooth = torvale.Model(alpha=0.36, beta=0.99, eta=2.0, delta=0.025, rho=0.95, sigma=0.0072)
binding = torvale.Model(alpha=0.3, beta=0.99, eta=2.0, delta=0.02, rho=0.9, sigma=0.10)
solutions = {"smooth": torvale.solve(smooth), "binding": torvale.solve(binding, verify=False)}
for name, s in solutions.items():
    print(f"{name}: {s.solver.message}, {s.solver.iterations} iterations, check passed: {s.check.passed}")

s = solutions["binding"]
z = np.linspace(*s.domain["z"], 81)
k = np.linspace(*s.domain["k"], 121)
c = s.consumption(z[:, None], k[None, :])  # 81 x 121, by NumPy broadcasting
binds = s.multiplier(z[:, None], k[None, :]) > 0
print(f"binding: investment is zero at {100 * binds.mean():.1f} % of the domain's states")

responses = {name: s.irf(shock=1.0, periods=40, paths=1000) for name, s in solutions.items()}
for name, r in responses.items():
    up, down = r["positive"]["investment"][0], r["negative"]["investment"][0]
    print(f"{name}: investment on impact {up:+.2f} % after the good shock, {down:+.2f} % after the bad one")

if plt is None:
    r = responses["binding"]
    print("period  c(+)     c(-)     i(+)     i(-)     binding share (-)")
    for t in range(0, 40, 4):
        print(f"{t:6d}  {r['positive']['consumption'][t]:+7.3f}  {r['negative']['consumption'][t]:+7.3f}  "
              f"{r['positive']['investment'][t]:+7.2f}  {r['negative']['investment'][t]:+7.2f}  "
              f"{r['negative']['binding_share'][t]:.3f}")
    sys.exit(0)

fig, ax = plt.subplots(figsize=(6.4, 4.8))
for i in (10, 40, 70):
    ax.plot(k, c[i], label=f"z = {z[i]:+.2f}")
    ax.plot(k[binds[i]], c[i][binds[i]], "k.", ms=2)
ax.set_xlabel("capital k")
ax.set_ylabel("consumption c(z, k)")
ax.set_title("Consumption; dots: investment is zero")
ax.legend()
fig.savefig(f"{folder}/consumption.png", dpi=120)

fig, axes = plt.subplots(2, 2, figsize=(10, 7), sharex=True)
for col, name in enumerate(("smooth", "binding")):
    r = responses[name]
    ax = axes[0, col]
    for sign, style in (("positive", "-"), ("negative", "--")):
        for series, color in (("consumption", "C0"), ("capital", "C1"), ("investment", "C3")):
            y = r[sign][series] * (1 if sign == "positive" else -1)
            ax.plot(y, style, color=color, label=f"{series}" if sign == "positive" else None)
    ax.set_title(f"{name}: +1 s.d. solid, -1 s.d. dashed (sign flipped)", fontsize=10)
    ax.set_ylabel("percent")
    ax.legend()
    ax = axes[1, col]
    ax.plot(r["base"]["binding_share"], "k:", label="no shock")
    ax.plot(r["positive"]["binding_share"], "C3-", label="+1 s.d.")
    ax.plot(r["negative"]["binding_share"], "C0--", label="-1 s.d.")
    ax.set_xlabel("periods after the shock")
    ax.set_ylabel("share of paths with zero investment")
    ax.legend()
fig.tight_layout()
fig.savefig(f"{folder}/responses.png", dpi=120)
print(f"figures in {folder}/consumption.png and {folder}/responses.png")
