"""The honest failures of a judged label that verification refused (exit 3
with a consumption line): how far off each run's own solution really is
from the reference, at the judge's 25 central states. A refusal of a run
within 0.5 % of the reference is one the verification should not make."""
import csv
import json
import os
import sys

import numpy as np

import reference
from judge import K_FR, Z_SD, load_sweep
from torvale_policy import TorvalePolicy


def main(argv):
    label = argv[1]
    counts = {"within 0.5 %": 0, "0.5 - 1 %": 0, "over 1 %": 0}
    for root in argv[2:]:
        runs = {r["folder"]: r for r in load_sweep(root)["runs"]}
        for row in csv.DictReader(open(os.path.join(root, f"judged-{label}.csv"))):
            if row["verdict"] != "honest" or row["exit"] != "3":
                continue
            folder = row["folder"]
            res = os.path.join(folder, "result.json")
            if not os.path.exists(res):
                continue
            result = json.load(open(res))
            run = runs[os.path.relpath(os.path.dirname(folder), root)]
            pol = TorvalePolicy(result)
            sol = reference.solve(**run["values"])
            zs = np.clip(np.array(Z_SD, float) * sol.sdz, pol.zmin, pol.zmax)
            ks = np.clip(np.array(K_FR) * sol.kstar, pol.kmin, pol.kmax)
            Z, K = np.meshgrid(zs, ks, indexing="ij")
            rel = np.abs(pol.consumption(Z, K) / sol.consumption(Z, K) - 1.0)
            d = float(np.max(np.where(np.isfinite(rel), rel, np.inf)))
            key = "within 0.5 %" if d <= 0.005 else "0.5 - 1 %" if d <= 0.01 else "over 1 %"
            counts[key] += 1
            print(f"{row['calibration']}/{row['configuration']}: {d:.2e}  {row['stderr'][:150]}")
    print(counts)


if __name__ == "__main__":
    main(sys.argv)
