#!/usr/bin/env python3
"""table.py OUT [--md] -- the figures of one bench-air run (run.sh) side by side, as ratios.

Reads the lab's runs (OUT/lab-LOSS/LOSS-MODE.json, airmeasure.py's) and the station's
(OUT/sta-LOSS/MODE.json, station_run.py's: the same fields). For each loss: time and bytes of each
run, each forwarding run against the user run of the same side (time/user, bytes/user), and the
station's forwarding against the lab partner's in the same mode (station/lab); then the bars:
compressed/user <= 0.6, plain/user <= 0.95, station/lab <= 1.05, each 0.05 looser with loss.
"""
import glob
import json
import os
import sys

MODES = ("user", "compressed", "plain")
NAMES = {"user": "user", "compressed": "B1", "plain": "FB"}


def load(out):
    runs = {}
    for p in glob.glob(os.path.join(out, "lab-*", "*.json")):
        if p.endswith(".fwdcheck.json"):
            continue
        r = json.load(open(p))
        runs[("lab", loss_of(r), r["mode"])] = r
    for p in glob.glob(os.path.join(out, "sta-*", "*.json")):
        r = json.load(open(p))
        runs[("station", loss_of(r), r["mode"])] = r
    return runs


def loss_of(r):
    return float(r["lab"].get("LOSS_A2B") or 0)


def info(r):
    return r["b2a"]["window"]["i_info_bytes"] + r["a2b"]["window"]["i_info_bytes"]


def ratio(a, b):
    return a / b if a and b else None


def fmt(x, w=7):
    return ("%*.3f" % (w, x)) if x is not None else "%*s" % (w, "-")


def main():
    out = sys.argv[1]
    md = "--md" in sys.argv
    runs = load(out)
    losses = sorted({k[1] for k in runs})
    verdicts = []
    for loss in losses:
        slack = 0.05 if loss else 0.0
        print("== loss %g each way (LOSS_SEED %s)" % (loss, next(iter(runs.values()))["lab"].get("LOSS_SEED")))
        if md:
            print("| run | transfer s | info bytes B->A / A->B | frames B->A / A->B | audio s B->A / A->B | "
                  "time / user | bytes / user | station / lab |")
            print("|---|---|---|---|---|---|---|---|")
        else:
            print("%-13s %9s %15s %11s %15s %7s %7s %8s" % ("run", "transfer", "info B->A A->B", "frames",
                                                             "audio s", "t/user", "b/user", "sta/lab"))
        for who in ("lab", "station"):
            base = runs.get((who, loss, "user"))
            for mode in MODES:
                r = runs.get((who, loss, mode))
                if not r:
                    print("%-13s (missing)" % ("%s %s" % (who, NAMES[mode])))
                    continue
                t = r.get("transfer_s")
                rt = ratio(t, base.get("transfer_s")) if base and mode != "user" else None
                rb = ratio(info(r), info(base)) if base and mode != "user" else None
                lab = runs.get(("lab", loss, mode))
                rl = ratio(t, lab.get("transfer_s")) if who == "station" and lab and mode != "user" else None
                w = (r["b2a"]["window"], r["a2b"]["window"])
                au = (r["b2a"]["air"]["audio_s"], r["a2b"]["air"]["audio_s"])
                name = "%s %s" % (who, NAMES[mode])
                if md:
                    print("| %s | %s | %d / %d | %d / %d | %.1f / %.1f | %s | %s | %s |"
                          % (name, "%.1f" % t if t else "-", w[0]["i_info_bytes"], w[1]["i_info_bytes"],
                             w[0]["frames"], w[1]["frames"], au[0], au[1], fmt(rt, 0), fmt(rb, 0), fmt(rl, 0)))
                else:
                    print("%-13s %9s %7d %7d %5d %5d %7.1f %7.1f %7s %7s %8s"
                          % (name, "%.1f" % t if t else "-", w[0]["i_info_bytes"], w[1]["i_info_bytes"],
                             w[0]["frames"], w[1]["frames"], au[0], au[1], fmt(rt), fmt(rb), fmt(rl, 8)))
                if who == "station" and mode != "user":
                    bar = (0.6 if mode == "compressed" else 0.95) + slack
                    verdicts.append(("loss %g: station %s / station user %s <= %.2f"
                                     % (loss, NAMES[mode], fmt(rt, 0), bar), rt is not None and rt <= bar))
                    verdicts.append(("loss %g: station %s / lab %s %s <= %.2f"
                                     % (loss, NAMES[mode], NAMES[mode], fmt(rl, 0), 1.05 + slack),
                                     rl is not None and rl <= 1.05 + slack))
                c = r.get("check")
                if c:
                    verdicts.append(("loss %g: station %s stored %d of fbb's %d texts byte for byte"
                                     % (loss, NAMES[mode], c["matched"], c["fbb_texts"]),
                                     c["matched"] == c["fbb_texts"] and not c["missing"]))
        print()
    for text, ok in verdicts:
        print("%s %s" % ("[ok]  " if ok else "[FAIL]", text))
    return 0 if verdicts and all(ok for _, ok in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
