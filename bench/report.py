#!/usr/bin/env python3
"""Turns the JSON output of the benchmarks into one table of minimum, median and
maximum per case, the ratios of each case to its peer (of the medians, and the
range of the ratios repetition by repetition) and the memory per listed item.

    report.py OUT.md NAME=FILE.json ...
"""
import json
import re
import sys

# (case, peer, what the ratio says)
PAIRS = []
for n in (1000, 10000, 100000, 300000):
    PAIRS += [
        (f"views:BM_ShellListViewFill/{n}", f"qt_peers:BM_QFileSystemModelFill/{n}", "fill / QFileSystemModel"),
        (f"views:BM_ShellListViewFill/{n}", f"views:BM_ReaddirLstat/{n}", "fill / readdir+lstat"),
        (f"qt_peers:BM_QFileSystemModelFill/{n}", f"views:BM_ReaddirLstat/{n}", "QFileSystemModel / readdir+lstat"),
        (f"namespace:BM_ShellEnumerateWithNames/{n}", f"namespace:BM_ReaddirLstat/{n}", "enumerate with names / readdir+lstat"),
        (f"namespace:BM_ShellEnumerate/{n}", f"namespace:BM_ReaddirLstat/{n}", "enumerate IDs / readdir+lstat"),
    ]
for n in (1000, 10000):
    PAIRS.append((f"views:BM_ShellTreeViewAutoRefresh/{n}", f"qt_peers:BM_QFileSystemWatcherChange/{n}",
                  "tree refresh / watcher event"))
for n in (100, 1000, 10000):
    PAIRS.append((f"views:BM_RecycleBinFill/{n}", f"views:BM_ReadTrashRecords/{n}", "Recycle Bin / reading its records"))
PAIRS.append(("lnk:BM_ReadCorpusLibLnk", "lnk:BM_ReadCorpus", "liblnk / ours (times faster)"))

UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def case_name(run_name):
    parts = [p for p in run_name.split("/") if not re.match(r"(min_time|repeats|iterations|manual_time|real_time)", p)]
    return "/".join(parts)


def load(label, path):
    """{case: {"reps": [ms...], "min"/"median"/"max": ms, "counters": {...}}}"""
    with open(path) as f:
        data = json.load(f)
    cases = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            cases.setdefault(f"{label}:{case_name(b['run_name'])}", {})["error"] = b.get("error_message", "")
            continue
        key = f"{label}:{case_name(b['run_name'])}"
        c = cases.setdefault(key, {"reps": [], "counters": {}})
        ms = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") in ("min", "median", "max"):
                c[b["aggregate_name"]] = ms
        else:
            c["reps"].append(ms)
            for k in ("bytes_per_item", "min_ms", "max_ms"):
                if k in b:
                    c["counters"][k] = b[k]
    for c in cases.values():
        reps = sorted(c.get("reps", []))
        if reps:
            c.setdefault("min", reps[0])
            c.setdefault("max", reps[-1])
            c.setdefault("median", reps[len(reps) // 2] if len(reps) % 2 else (reps[len(reps) // 2 - 1] + reps[len(reps) // 2]) / 2)
    return cases


def fmt(ms):
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 1:
        return f"{ms:.1f} ms"
    return f"{ms * 1000:.1f} µs"


def main():
    out = sys.argv[1]
    cases = {}
    for arg in sys.argv[2:]:
        label, path = arg.split("=", 1)
        try:
            cases.update(load(label, path))
        except (OSError, ValueError) as e:
            print(f"{path}: {e}", file=sys.stderr)
    lines = ["# Benchmark report", "", "| Case | reps | min | median | max | notes |", "|---|---|---|---|---|---|"]
    for key in sorted(cases, key=lambda k: (k.split("/")[0], int(k.split("/")[1]) if "/" in k and k.split("/")[1].isdigit() else 0)):
        c = cases[key]
        if "error" in c:
            lines.append(f"| {key} | | | | | error: {c['error']} |")
            continue
        notes = ", ".join(f"{k} {v:.4g}" for k, v in c["counters"].items())
        lines.append(f"| {key} | {len(c['reps'])} | {fmt(c['min'])} | {fmt(c['median'])} | {fmt(c['max'])} | {notes} |")
    lines += ["", "| Ratio | of medians | repetition by repetition (min–max) |", "|---|---|---|"]
    for a, b, what in PAIRS:
        if a not in cases or b not in cases or "median" not in cases[a] or "median" not in cases[b]:
            continue
        x, y = cases[a], cases[b]
        pairwise = [p / q for p, q in zip(x["reps"], y["reps"]) if q > 0]
        span = f"{min(pairwise):.2f}–{max(pairwise):.2f}" if len(pairwise) > 1 else ""
        lines.append(f"| {what}: {a.split(':')[1]} / {b.split(':')[1]} | {x['median'] / y['median']:.2f} | {span} |")
    mem_a = cases.get("views:BM_ShellListViewFill/100000", {}).get("counters", {}).get("bytes_per_item")
    mem_b = cases.get("qt_peers:BM_QFileSystemModelFill/100000", {}).get("counters", {}).get("bytes_per_item")
    if mem_a and mem_b:
        lines += ["", f"Memory per listed item (100,000 files): ours {mem_a:.0f} B, QFileSystemModel {mem_b:.0f} B, "
                      f"{100 * mem_a / mem_b:.0f} %"]
    text = "\n".join(lines) + "\n"
    with open(out, "w") as f:
        f.write(text)
    print(text)


main()
