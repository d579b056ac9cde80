"""--accuracy on calibrations of two kinds: smooth ones (quarterly, annual,
high risk aversion, tiny shocks, delta = 1), where every run must end with
exit 0 and its largest simulated Euler error within the target, and ones
whose constraint binds on the paths, where exit 0 must mean the target was
met (otherwise exit 2 with its line).

    /usr/bin/python3 basis_choice.py [--torvale PATH] [--target 1e-6] [--jobs 4]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.join(HERE, "..", "..", "examples", "tensor-collocation", "Parameters.txt")

# alpha, beta, eta, delta, rho, sigma
SMOOTH = [
    (0.36, 0.99, 2.0, 0.025, 0.95, 0.007), (0.33, 0.99, 1.0, 0.025, 0.95, 0.0072),
    (0.36, 0.99, 1.0, 0.025, 0.979, 0.0072), (0.4, 0.9896, 2.0, 0.0196, 0.95, 0.007),
    (0.3, 0.99, 2.0, 0.02, 0.9, 0.01), (0.35, 0.985, 3.0, 0.03, 0.95, 0.008),
    (0.33, 0.96, 2.0, 0.1, 0.9, 0.02), (0.36, 0.95, 2.0, 0.08, 0.85, 0.02),
    (0.3, 0.96, 1.5, 0.06, 0.8, 0.03), (0.4, 0.97, 4.0, 0.1, 0.9, 0.015),
    (0.36, 0.99, 10.0, 0.025, 0.95, 0.007), (0.36, 0.99, 20.0, 0.025, 0.95, 0.007),
    (0.4, 0.9896, 50.0, 0.0196, 0.95, 0.007), (0.3, 0.99, 8.0, 0.02, 0.95, 0.01),
    (0.36, 0.99, 2.0, 0.025, 0.95, 0.001), (0.33, 0.99, 1.0, 0.025, 0.9, 0.0005),
    (0.3, 0.95, 1.0, 1.0, 0.9, 0.02), (0.36, 0.96, 2.0, 1.0, 0.8, 0.05),
    (0.25, 0.9, 3.0, 1.0, 0.5, 0.03), (0.33, 0.98, 1.0, 1.0, 0.95, 0.01),
]
BINDING = [
    (0.3, 0.99, 2.0, 0.02, 0.9, 0.10), (0.3, 0.99, 2.0, 0.02, 0.9, 0.06),
    (0.33, 0.98, 1.0, 0.05, 0.9, 0.10), (0.36, 0.99, 2.0, 0.01, 0.95, 0.03),
    (0.3, 0.98, 1.5, 0.015, 0.85, 0.08),
]
KEYS = ("alpha", "beta", "eta", "delta", "rho", "sigma")


def run(torvale, folder, cal, target, timeout):
    os.makedirs(folder, exist_ok=True)
    lines = open(BASE).read().splitlines()
    values = dict(zip(KEYS, cal))
    out = []
    for line in lines:
        key = line.split("=", 1)[0]
        out.append(f"{key}={values[key]}" if key in values else line)
    open(os.path.join(folder, "Parameters.txt"), "w").write("\n".join(out) + "\n")
    shutil.copy(os.path.join(os.path.dirname(BASE), "ParIni.txt"), folder)
    t0 = time.monotonic()
    p = subprocess.run([torvale, "--batch", "--start", "global", "--accuracy", str(target), "--threads", "1",
                        "--seed", "1", "--json", "result.json"], cwd=folder, capture_output=True, text=True,
                       timeout=timeout)
    seconds = time.monotonic() - t0
    res = json.load(open(os.path.join(folder, "result.json"))) if p.returncode in (0, 2, 3) else None
    euler = res["euler_errors"]["simulated"]["max_log10"] if res and res["euler_errors"] else None
    basis = res["basis"] if res else None
    return dict(cal=cal, exit=p.returncode, seconds=seconds, euler_max=None if euler is None else 10 ** euler,
                basis=basis, line=(p.stderr.strip().splitlines() or [""])[-1])


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--torvale", default=os.path.join(HERE, "..", "..", "build", "release", "torvale"))
    a.add_argument("--target", type=float, default=1e-6)
    a.add_argument("--jobs", type=int, default=4)
    a.add_argument("--timeout", type=float, default=120)
    o = a.parse_args()
    work = os.path.join(HERE, "work", "basis-choice")
    jobs = [("smooth", i, c) for i, c in enumerate(SMOOTH)] + [("binding", i, c) for i, c in enumerate(BINDING)]
    with concurrent.futures.ThreadPoolExecutor(o.jobs) as pool:
        futures = [(kind, pool.submit(run, os.path.abspath(o.torvale), os.path.join(work, f"{kind}{i:02d}"), c,
                                      o.target, o.timeout)) for kind, i, c in jobs]
        results = [(kind, f.result()) for kind, f in futures]
    ok_smooth = sum(1 for k, r in results if k == "smooth" and r["exit"] == 0 and r["euler_max"] <= o.target)
    honest = sum(1 for k, r in results if k == "binding" and
                 ((r["exit"] == 0 and r["euler_max"] <= o.target) or
                  (r["exit"] == 2 and "accuracy: no basis reaches" in r["line"])))
    for kind, r in results:
        b = r["basis"]
        btxt = "-" if not b else (f"{b['degree1']}x{b['degree2']}" if b["kind"] == "tensor" else f"c{b['degree']}")
        e = "-" if r["euler_max"] is None else f"{r['euler_max']:.1e}"
        print(f"{kind:8s} {r['cal']}: exit {r['exit']}, {r['seconds']:.2f} s, basis {btxt}, largest simulated error {e}")
    print(f"smooth: {ok_smooth} of {len(SMOOTH)} exit 0 within the target; slowest "
          f"{max(r['seconds'] for k, r in results if k == 'smooth'):.2f} s")
    print(f"binding: {honest} of {len(BINDING)} exit 0 within the target or exit 2 with its line")


if __name__ == "__main__":
    main()
