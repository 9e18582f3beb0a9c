#!/usr/bin/env python3
"""The one table `make bench` ends with: each figure beside its peer or floor, the ratio, the goal
of bench/goals.json and whether it is met. It only shows: whatever the figures, it exits 0.

    summary.py GOALS RESULTS.json... [--status PROGRAM=CODE]... [--load-before "1.0 2.0 3.0"]

RESULTS are Google Benchmark's JSON outputs (--benchmark_out); --status gives a benchmark
program's exit status, so rows it never reached say why.
"""

import argparse
import json
import os
import sys

OPERATORS = {
    "<": (lambda value, limit: value < limit, "<"),
    "<=": (lambda value, limit: value <= limit, "≤"),
    ">": (lambda value, limit: value > limit, ">"),
    ">=": (lambda value, limit: value >= limit, "≥"),
}

TIME_UNITS_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def number(value):
    """Three significant figures, without an exponent."""
    if value == 0:
        return "0"
    magnitude = abs(value)
    if magnitude >= 100:
        return f"{value:,.0f}"
    if magnitude >= 10:
        return f"{value:.1f}"
    if magnitude >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def ratio_number(value):
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def load_runs(paths):
    """Benchmark name → its run (the last one where a name repeats), from every readable output."""
    runs = {}
    unreadable = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as file:
                document = json.load(file)
        except (OSError, ValueError) as error:
            unreadable.append(f"{os.path.basename(path)}: {error}")
            continue
        for run in document.get("benchmarks", []):
            if run.get("run_type", "iteration") != "iteration":
                continue
            runs[run["name"]] = run
    return runs, unreadable


def find_run(runs, benchmark):
    for name, run in runs.items():
        if name == benchmark or name.startswith(benchmark + "/"):
            return run
    return None


def counter(run, name, scale=1.0):
    if name == "real_time":
        factor = TIME_UNITS_TO_MS.get(run.get("time_unit", "ns"))
        value = run.get("real_time")
        return None if value is None or factor is None else value * factor
    value = run.get(name)
    return None if not isinstance(value, (int, float)) else value * scale


def skipped_reason(run):
    """Why a run measured nothing, or None when it did."""
    if run.get("error_occurred"):
        return run.get("error_message") or "the benchmark stopped with an error"
    if run.get("skipped") and run.get("skipped") not in (False, 0, "none"):
        return run.get("skip_message") or run.get("error_message") or "the benchmark was skipped"
    return None


class Row:
    def __init__(self, figure, ours="", other="", ratio="", goal="", verdict="", note=None):
        self.cells = [figure, ours, other, ratio, goal, verdict]
        self.note = note  # why a figure is not measured, told under the table


def goal_text(row):
    goal = row["goal"]
    symbol = OPERATORS[goal["op"]][1]
    limit = f"{goal['limit']:g}"
    if goal["on"] == "ratio":
        return f"{symbol} {limit}{row.get('ratio_text', '×')}"
    if goal["on"] == "difference":
        return f"{symbol} floor + {limit} {row['unit']}"
    return f"{symbol} {limit} {row['unit']}"


def measure(row, runs, frame_ms, absent_reason):
    figure = row["figure"]
    goal = goal_text(row)
    run = find_run(runs, row["benchmark"])
    if run is None:
        return Row(figure, "not measured", row["peer"], "", goal, "—", absent_reason)
    reason = skipped_reason(run)
    if reason:
        return Row(figure, "not measured", row["peer"], "", goal, "—", reason)
    unit = row["unit"]
    scale = row.get("scale", 1.0)
    ours = counter(run, row["ours"], scale)
    label = run.get("label", "")
    if ours is None:
        why = label or f"the benchmark gave no figure '{row['ours']}'"
        return Row(figure, "not measured", row["peer"], "", goal, "—", why)
    other = None
    other_cell = row["peer"]
    note = None
    if row.get("other") == "frame":
        other = frame_ms
        other_cell = f"{row['peer']} ({number(frame_ms)} ms)"
    elif row.get("other"):
        other = counter(run, row["other"], scale)
        if other is None:
            note = label or f"the benchmark gave no figure '{row['other']}'"
            other_cell = f"{row['peer']}: not measured"
        else:
            other_cell = f"{row['peer']} ({number(other)} {unit})"

    ratio = None
    ratio_cell = ""
    if other is not None and other != 0 and ours != 0:
        ratio = other / ours if row.get("ratio") == "other/ours" else ours / other
        ratio_cell = f"{ratio_number(ratio)}{row.get('ratio_text', '×')}"
    if row["goal"]["on"] == "difference" and other is not None:
        ratio_cell = f"{'+' if ours >= other else '−'}{number(abs(ours - other))} {unit}"

    checked = {"ratio": ratio, "value": ours, "difference": None if other is None else ours - other}[row["goal"]["on"]]
    if checked is None:
        verdict = "—"
    else:
        holds, _ = OPERATORS[row["goal"]["op"]]
        verdict = "✓" if holds(checked, row["goal"]["limit"]) else "✗"
    return Row(figure, f"{number(ours)} {unit}", other_cell, ratio_cell, goal, verdict, note)


def print_table(rows):
    header = Row("figure", "ours", "peer or floor", "ratio", "goal", "")
    # The same reason shares one note.
    notes = []
    for row in rows:
        if row.note is None:
            continue
        if row.note not in notes:
            notes.append(row.note)
        mark = f" [{notes.index(row.note) + 1}]"
        if row.cells[1] == "not measured":
            row.cells[1] += mark
        else:
            row.cells[2] += mark
    widths = [max(len(r.cells[i]) for r in [header] + rows) for i in range(6)]

    def line(row):
        return "  ".join(cell.ljust(widths[index]) for index, cell in enumerate(row.cells)).rstrip()

    print(line(header))
    print("-" * (sum(widths) + 10))
    for row in rows:
        print(line(row))
    if notes:
        print()
        for index, note in enumerate(notes):
            print(f"[{index + 1}] not measured: {note}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("goals")
    parser.add_argument("results", nargs="*")
    parser.add_argument("--status", action="append", default=[], help="PROGRAM=CODE")
    parser.add_argument("--load-before", default="")
    arguments = parser.parse_args()

    with open(arguments.goals, encoding="utf-8") as file:
        goals = json.load(file)
    runs, unreadable = load_runs(arguments.results)
    stopped = [item.split("=", 1) for item in arguments.status if not item.endswith("=0")]
    absent_reason = "the benchmark did not run"
    if stopped:
        absent_reason += " (" + ", ".join(f"{program} ended with status {code}" for program, code in stopped) + ")"

    rows = [measure(row, runs, goals.get("frame_ms", 16.7), absent_reason) for row in goals["rows"]]
    print()
    print(f"Summary of the benchmarks against {arguments.goals} (✓ met, ✗ not met, — not measured)")
    try:
        with open("/proc/loadavg", encoding="utf-8") as file:
            load_after = " ".join(file.read().split()[:3])
    except OSError:
        load_after = "unknown"
    load_before = arguments.load_before.strip() or "unknown"
    print(f"Load average (1, 5, 15 min) at the start: {load_before}; at the end: {load_after}; "
          f"{os.cpu_count()} processors")
    for problem in unreadable:
        print(f"Unreadable results: {problem}")
    print()
    print_table(rows)
    met = sum(1 for row in rows if row.cells[5] == "✓")
    missed = sum(1 for row in rows if row.cells[5] == "✗")
    unmeasured = sum(1 for row in rows if row.cells[5] == "—")
    print()
    print(f"{met} met, {missed} not met, {unmeasured} not measured. These figures only show; they fail nothing.")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # the summary never fails the run it sums up
        print(f"The benchmark summary could not be made: {error}")
        sys.exit(0)
