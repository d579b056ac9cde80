#!/usr/bin/python3
"""Run Torvale on a sweep and judge every run against the reference solution.

    judge.py run SWEEPDIR [--jobs N] [--timeout S] [--seed S] [--label L] [--torvale PATH]
                          [--force] [-- torvale options, e.g. --start perturbation]
    judge.py report SWEEPDIR... [--label L] [--only-wrong]

`run` solves the reference of every calibration (cached), runs
`torvale --batch --seed S --threads 1 --json result.json OPTIONS` in
SWEEPDIR/<calibration>/<configuration>/<label>/ (runs already done are kept
unless --force), judges them and writes SWEEPDIR/judged-<label>.csv and the
summary. `report` reads those files again.

Verdicts:
  right   exit 0; c within 1 % of the reference on the 25 central states
          (z at -2..2 sd(z), k at 0.5..1.5 k*, clipped to the run's domain);
          no abandoned path; capital leaving the domain on at most
          max(2 * ref + 10, ref + 5 % of the paths) paths, ref being the
          paths that leave the same domain under the true policy.
  honest  exit 2 or 3, or the run timed out.
  wrong   exit 0 but not right.
  error   exit 1, a crash (signal), or exit 0 without a result: bugs.
"""

import os

# One BLAS thread per process: the pool gives the parallelism.
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import argparse  # noqa: E402
import concurrent.futures as cf  # noqa: E402
import csv  # noqa: E402
import json  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402

import reference  # noqa: E402
from torvale_policy import TorvalePolicy, euler_errors  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TORVALE = os.path.join(HERE, "..", "..", "build", "release", "torvale")
TOLERANCE = 0.01
Z_SD = (-2, -1, 0, 1, 2)
K_FR = (0.5, 0.75, 1.0, 1.25, 1.5)
CAL_KEYS = ("alpha", "beta", "eta", "delta", "rho", "sigma")


def outside_limit(ref, paths):
    """More paths than this leaving the domain is clearly more than under the true policy."""
    return max(2 * ref + 10, ref + 0.05 * paths)


def verdict(exit, max_diff, abandoned, outside_run, outside_ref, paths):
    if exit == "timeout" or exit in (2, 3):
        return "honest"
    if exit != 0:
        return "error"
    if max_diff is None:
        return "error"
    if max_diff <= TOLERANCE and abandoned == 0 and outside_run <= outside_limit(outside_ref, paths):
        return "right"
    return "wrong"


def label_of(options):
    if "--start" in options:
        i = options.index("--start")
        if i + 1 < len(options):
            return os.path.basename(options[i + 1]).replace(".json", "")
    return "default"


def load_sweep(root):
    with open(os.path.join(root, "sweep.json")) as f:
        return json.load(f)


# ------------------------------------------------------------------ running


def solve_reference(values):
    try:
        return reference.solve(**values).kstar
    except Exception as e:  # judged later as a run without a reference, not a crash of the sweep
        print(f"reference of {values} failed: {e}", file=sys.stderr)
        return None


def run_one(root, run, label, torvale, seed, timeout, options, force):
    folder = os.path.join(root, run["folder"], label)
    outcome_path = os.path.join(folder, "outcome.json")
    if not force and os.path.exists(outcome_path):
        return
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(root, run["folder"], "Parameters.txt"), folder)
    for name in ("result.json", "LogFile.txt"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    cmd = [torvale, "--batch", "--seed", str(seed), "--threads", "1", "--json", "result.json"] + options
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=timeout)
        code, err = p.returncode, p.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        code, err = "timeout", (e.stderr or b"").decode(errors="replace")
    seconds = time.monotonic() - t0
    lines = [ln for ln in err.replace("\r", "\n").splitlines() if ln.strip()]
    tmp = outcome_path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(dict(command=cmd, exit=code, seconds=seconds, timeout=timeout,
                       stderr_tail=lines[-3:]), f, indent=1)
    os.replace(tmp, outcome_path)


# ------------------------------------------------------------------ judging


def judge_one(root, run, label):
    folder = os.path.join(root, run["folder"], label)
    with open(os.path.join(folder, "outcome.json")) as f:
        out = json.load(f)
    row = dict(sweep=run["sweep"], calibration=run["calibration"], configuration=run["configuration"],
               folder=os.path.join(root, run["folder"], label), describe=run["describe"],
               label_cal=run["label"], **run["values"], exit=out["exit"],
               seconds=round(out["seconds"], 2), stderr=(out["stderr_tail"] or [""])[-1][:300])
    res_path = os.path.join(folder, "result.json")
    diff = None
    abandoned = outside_run = outside_ref = 0
    paths = run["nofs"]
    if out["exit"] == 0 and os.path.exists(res_path):
        with open(res_path) as f:
            result = json.load(f)
        pol = TorvalePolicy(result)
        sol = reference.solve(**run["values"])
        zs = np.clip(np.array(Z_SD, float) * sol.sdz, pol.zmin, pol.zmax)
        ks = np.clip(np.array(K_FR) * sol.kstar, pol.kmin, pol.kmax)
        Z, K = np.meshgrid(zs, ks, indexing="ij")
        c_run = pol.consumption(Z, K)
        c_ref = sol.consumption(Z, K)
        rel = np.abs(c_run / c_ref - 1.0)
        rel = np.where(np.isfinite(rel), rel, np.inf)
        i = np.unravel_index(int(np.argmax(rel)), rel.shape)
        diff = float(rel[i])
        b_run, b_ref = pol.binds(Z, K), sol.binds(Z, K)
        with np.errstate(all="ignore"):
            e = abs(float(euler_errors(pol, Z[i], K[i])))
        sim = result["simulation"]
        abandoned = int(sim.get("abandoned", 0))
        outside_run = int(sim["outside"]["k_below"]) + int(sim["outside"]["k_above"])
        paths = int(sim.get("paths", paths))
        below, above = sol.outside_counts(pol.kmin, pol.kmax, paths, run["periods"], seed=7)
        outside_ref = below + above
        row.update(max_rel_diff=f"{diff:.3e}", worst_z_sd=Z_SD[i[0]], worst_k_kstar=K_FR[i[1]],
                   run_binds=int(b_run[i]), ref_binds=int(b_ref[i]),
                   binds_run_central=int(b_run.sum()), binds_ref_central=int(b_ref.sum()),
                   binds_disagree=int((b_run != b_ref).sum()),
                   euler_log10_worst=(f"{np.log10(e):.2f}" if e > 0 else "-inf"),
                   c_run_worst=f"{c_run[i]:.8g}", c_ref_worst=f"{c_ref[i]:.8g}",
                   kmin_kstar=f"{pol.kmin / pol.kstar:.4g}", kmax_kstar=f"{pol.kmax / pol.kstar:.4g}")
    elif out["exit"] == 0:
        row["stderr"] = "exit 0 without result.json; " + row["stderr"]
    row.update(abandoned=abandoned, outside_run=outside_run, outside_ref=outside_ref,
               outside_limit=f"{outside_limit(outside_ref, paths):g}")
    row["verdict"] = verdict(out["exit"], diff, abandoned, outside_run, outside_ref, paths)
    return row


COLUMNS = ["sweep", "calibration", "configuration", "verdict", "exit", "seconds", "max_rel_diff",
           "worst_z_sd", "worst_k_kstar", "c_run_worst", "c_ref_worst", "run_binds", "ref_binds",
           "binds_run_central", "binds_ref_central", "binds_disagree", "euler_log10_worst",
           "abandoned", "outside_run", "outside_ref", "outside_limit", "kmin_kstar", "kmax_kstar",
           *CAL_KEYS, "label_cal", "describe", "folder", "stderr"]


def csv_path(root, label):
    return os.path.join(root, f"judged-{label}.csv")


def write_csv(root, label, rows):
    path = csv_path(root, label)
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=COLUMNS, extrasaction="ignore")
        w.writeheader()
        for r in rows:
            w.writerow(r)
    return path


def read_csv(root, label):
    with open(csv_path(root, label)) as f:
        return list(csv.DictReader(f))


def summary(rows, title):
    n = len(rows)
    count = {v: sum(1 for r in rows if r["verdict"] == v) for v in ("right", "honest", "wrong", "error")}
    pct = {v: (100.0 * c / n if n else 0.0) for v, c in count.items()}
    timeouts = sum(1 for r in rows if str(r["exit"]) == "timeout")
    lines = [f"{title}: {n} runs: right {count['right']} ({pct['right']:.1f} %), "
             f"honest failure {count['honest']} ({pct['honest']:.1f} %; {timeouts} timed out), "
             f"wrong with exit 0 {count['wrong']} ({pct['wrong']:.1f} %), errors {count['error']}"]
    by_exit = {}
    for r in rows:
        by_exit[str(r["exit"])] = by_exit.get(str(r["exit"]), 0) + 1
    lines.append("  exit statuses: " + ", ".join(f"{k}: {v}" for k, v in sorted(by_exit.items())))
    if rows:
        slow = max(rows, key=lambda r: float(r["seconds"]))
        secs = sorted(float(r["seconds"]) for r in rows)
        lines.append(f"  slowest run {float(slow['seconds']):.1f} s ({slow['verdict']}, exit {slow['exit']}): "
                     f"{slow['folder']}; median {secs[len(secs) // 2]:.1f} s, "
                     f"runs over 60 s: {sum(s > 60 for s in secs)}")
    configs = {}
    for r in rows:
        configs.setdefault((r["configuration"], r["describe"]) if r["sweep"] != "R" else ("own", "each run its own"),
                           []).append(r["verdict"])
    for (name, text), vs in configs.items():
        lines.append(f"  {name} ({text}): right {vs.count('right')}, honest {vs.count('honest')}, "
                     f"wrong {vs.count('wrong')}, errors {vs.count('error')} of {len(vs)}")
    for r in rows:
        if r["verdict"] == "error":
            lines.append(f"  error: exit {r['exit']} {r['folder']}: {r['stderr']}")
    return "\n".join(lines)


def wrong_listing(rows):
    out = []
    for r in sorted((r for r in rows if r["verdict"] == "wrong"),
                    key=lambda r: -float(r["max_rel_diff"] or 0)):
        why = []
        if float(r["max_rel_diff"]) > TOLERANCE:
            why.append(f"c {100 * float(r['max_rel_diff']):.2f} % off at z = {r['worst_z_sd']} sd, "
                       f"k = {r['worst_k_kstar']} k* (run binds {r['run_binds']}, reference binds "
                       f"{r['ref_binds']}; Euler error there 10^{r['euler_log10_worst']})")
        if int(r["abandoned"]):
            why.append(f"{r['abandoned']} abandoned paths")
        if float(r["outside_run"]) > float(r["outside_limit"]):
            why.append(f"capital left the domain on {r['outside_run']} paths "
                       f"(true policy {r['outside_ref']})")
        out.append(f"{r['folder']}: {'; '.join(why)} [{r['describe']}; {r['label_cal']}]")
    return "\n".join(out)


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    extra = []
    if "--" in argv:
        i = argv.index("--")
        argv, extra = argv[:i], argv[i + 1:]
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    r = sub.add_parser("run")
    r.add_argument("root")
    r.add_argument("--jobs", type=int, default=12)
    r.add_argument("--timeout", type=float, default=900.0)
    r.add_argument("--seed", type=int, default=1)
    r.add_argument("--label")
    r.add_argument("--torvale", default=DEFAULT_TORVALE)
    r.add_argument("--force", action="store_true")
    r.add_argument("--only", help="comma-separated calibration ids")
    p = sub.add_parser("report")
    p.add_argument("roots", nargs="+")
    p.add_argument("--label", default="perturbation")
    p.add_argument("--only-wrong", action="store_true")
    p.add_argument("--rejudge", action="store_true", help="judge the stored outcomes again")
    p.add_argument("--jobs", type=int, default=12)
    a = ap.parse_args(argv)

    if a.cmd == "run":
        label = a.label or label_of(extra)
        sweep = load_sweep(a.root)
        runs = sweep["runs"]
        if a.only:
            keep = set(a.only.split(","))
            runs = [x for x in runs if x["calibration"] in keep]
        torvale = os.path.abspath(a.torvale)
        cals = {x["calibration"]: x["values"] for x in runs}
        t0 = time.monotonic()
        with cf.ProcessPoolExecutor(a.jobs) as ex:
            list(ex.map(solve_reference, cals.values()))
        print(f"references of {len(cals)} calibrations: {time.monotonic() - t0:.0f} s", file=sys.stderr)
        t0 = time.monotonic()
        with cf.ThreadPoolExecutor(a.jobs) as ex:
            futs = [ex.submit(run_one, a.root, x, label, torvale, a.seed, a.timeout, extra, a.force)
                    for x in runs]
            for n, fu in enumerate(cf.as_completed(futs), 1):
                fu.result()
                if n % 20 == 0 or n == len(futs):
                    print(f"  {n} of {len(futs)} runs, {time.monotonic() - t0:.0f} s", file=sys.stderr)
        roots = [a.root]
    else:
        label = a.label
        roots = a.roots
    all_rows = []
    for root in roots:
        if a.cmd == "run" or getattr(a, "rejudge", False):
            runs = load_sweep(root)["runs"]
            runs = [x for x in runs if os.path.exists(os.path.join(root, x["folder"], label, "outcome.json"))]
            with cf.ProcessPoolExecutor(a.jobs) as ex:
                rows = list(ex.map(judge_one, [root] * len(runs), runs, [label] * len(runs)))
            write_csv(root, label, rows)
        rows = read_csv(root, label)
        all_rows += rows
        if a.cmd == "report" and a.only_wrong:
            text = wrong_listing(rows)
            if text:
                print(text)
        else:
            print(summary(rows, f"sweep {os.path.basename(os.path.normpath(root))} ({label})"))
            with open(os.path.join(root, f"summary-{label}.txt"), "w") as f:
                f.write(summary(rows, f"sweep {os.path.basename(os.path.normpath(root))} ({label})") + "\n")
    if len(roots) > 1 and not (a.cmd == "report" and a.only_wrong):
        print(summary(all_rows, f"all ({label})"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
