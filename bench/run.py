#!/usr/bin/env python3
"""Measures whole runs of scorekeeper against two C programs, the baseline
and the floor, on fixed workloads (standard input a regular file) and
prints one table: instructions (callgrind), system calls by kind (strace),
heap allocations and peak heap (valgrind), peak resident memory
(/usr/bin/time -v). Fails when a program writes other bytes than the
baseline, or cuts them into other writes."""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile


def workloads():
    names8 = b"alice bob carol dave erin frank grace heidi"
    rounds8 = [b"12 -3 0 7 25 4 -10 9", b"5 5 5 5 5 5 5 5", b"-1 2 -3 4 -5 6 -7 8"]
    # 64 names of 1 to 30 bytes, and three rounds of mixed scores.
    names64 = b" ".join(bytes(97 + (i * 7 + j) % 26 for j in range(1 + i * 29 // 63)) for i in range(64))
    rounds64 = [b" ".join(b"%d" % ((i * 53 + r * 17) % 1001 - 500) for i in range(64)) for r in range(3)]
    names400 = b" ".join(b"p%d" % i for i in range(400))
    rounds400 = [b" ".join(b"-%d" % (100 + (i * 37 + r) % 900) for i in range(400)) for r in range(3)]
    spaces = lambda n: b" " * (n - 1)
    # Rounds of one-byte and two-byte scores. The line of 683 "-1" is 2048
    # bytes before its line feed, so it is cut there: the third round
    # takes the line feed left behind, and the line of 1s stays unread.
    short_rounds = [b" ".join([b"7"] * 1024), b" ".join([b"-1"] * 683), b" ".join([b"1"] * 1024)]
    return [
        ("8 players", names8 + b"\n" + b"".join(r + b"\n" for r in rounds8)),
        ("64 players", names64 + b"\n" + b"".join(r + b"\n" for r in rounds64)),
        ("400 players", names400 + b"\n" + b"".join(r + b"\n" for r in rounds400)),
        ("1024 players", (spaces(1024) + b"\n") * 4),
        ("2048 players", (spaces(2048) + b"\n") * 4),
        ("2048 players, short scores", spaces(2048) + b"\n" + b"".join(r + b"\n" for r in short_rounds)),
    ]


def run(cmd, stdin_path, **kw):
    with open(stdin_path, "rb") as f:
        return subprocess.run(cmd, stdin=f, capture_output=True, timeout=600, **kw)


def instructions(binary, stdin_path):
    r = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", binary], stdin_path)
    return int(re.search(rb"Collected : (\d+)", r.stderr).group(1))


def syscalls(binary, stdin_path):
    with tempfile.NamedTemporaryFile() as log:
        run(["strace", "-f", "-c", "-U", "name,calls", "-o", log.name, binary], stdin_path)
        counts = {}
        for line in open(log.name):
            parts = line.split()
            if len(parts) == 2 and parts[1].isdigit() and parts[0] != "total":
                counts[parts[0]] = int(parts[1])
    return counts


def write_sizes(binary, stdin_path):
    """What each write(2) of the run returned, in order."""
    with tempfile.NamedTemporaryFile() as log:
        run(["strace", "-e", "trace=write", "-e", "signal=none", "-s", "0", "-o", log.name, binary], stdin_path)
        return [int(m.group(1)) for m in re.finditer(r"^write\(.*\) += (-?\d+)", open(log.name).read(), re.M)]


def heap(binary, stdin_path):
    r = run(["valgrind", "--tool=memcheck", binary], stdin_path)
    m = re.search(rb"total heap usage: ([\d,]+) allocs, ([\d,]+) frees, ([\d,]+) bytes", r.stderr)
    allocs, frees, total = (int(g.replace(b",", b"")) for g in m.groups())
    in_use = re.search(rb"in use at exit: ([\d,]+) bytes", r.stderr)
    left = int(in_use.group(1).replace(b",", b"")) if in_use else 0
    d = run(["valgrind", "--tool=dhat", "--dhat-out-file=/dev/null", binary], stdin_path)
    peak = int(re.search(rb"At t-gmax:\s+([\d,]+) bytes", d.stderr).group(1).replace(b",", b""))
    return allocs, frees, total, left, peak


def fixed_addresses():
    """The command that runs a program at the same addresses every time
    (setarch -R), or none where the system does not allow it (a container
    whose seccomp profile refuses the personality)."""
    try:
        ok = subprocess.run(["setarch", "-R", "true"], capture_output=True).returncode == 0
    except OSError:
        ok = False
    return ["setarch", "-R"] if ok else []


def peak_rss(binaries, stdin_path, repeat=9):
    """The median peak RSS of each binary, its runs taken in turn with the
    others'. Most of it is the C library's pages, which the kernel maps
    around each page a run touches, in blocks aligned to the address they
    are mapped at: with the addresses fixed, a run maps the same pages
    every time."""
    kb = {b: [] for b in binaries}
    fixed = fixed_addresses()
    for _ in range(repeat):
        for b in binaries:
            r = run(fixed + ["/usr/bin/time", "-v", b], stdin_path)
            kb[b].append(int(re.search(rb"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1)))
    return {b: statistics.median(v) for b, v in kb.items()}


def measure(binary, stdin_path):
    out = run([binary], stdin_path).stdout
    allocs, frees, total, left, peak = heap(binary, stdin_path)
    return {
        "output": out,
        "instructions": instructions(binary, stdin_path),
        "syscalls": syscalls(binary, stdin_path),
        "write_sizes": write_sizes(binary, stdin_path),
        "allocs": allocs, "frees": frees, "heap_bytes": total, "left": left, "peak_heap": peak,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--scorekeeper", required=True)
    ap.add_argument("--baseline", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--markdown", help="also write the table to this file")
    args = ap.parse_args()

    rows = []
    header = ("| workload | program | instructions | vs baseline | vs floor | read | write | lseek | fstat "
              "| all syscalls | allocs | peak heap | left at exit | peak RSS kB | RSS vs baseline | RSS vs floor |")
    rule = "|" + "---|" * 16
    lines = [header, rule]
    for name, data in workloads():
        with tempfile.NamedTemporaryFile(suffix=".txt") as f:
            f.write(data)
            f.flush()
            base = measure(args.baseline, f.name)
            floor = measure(args.floor, f.name)
            ours = measure(args.scorekeeper, f.name)
            rss = peak_rss([args.baseline, args.floor, args.scorekeeper], f.name)
            for m, binary in ((base, args.baseline), (floor, args.floor), (ours, args.scorekeeper)):
                m["rss_kb"] = rss[binary]
        for label, m in (("the floor", floor), ("scorekeeper", ours)):
            if m["output"] != base["output"]:
                sys.exit(f"{name}: {label} wrote other bytes than the baseline")
            if m["write_sizes"] != base["write_sizes"]:
                ours_cuts, base_cuts = m["write_sizes"], base["write_sizes"]
                at = next((i for i, (a, b) in enumerate(zip(ours_cuts, base_cuts)) if a != b),
                          min(len(ours_cuts), len(base_cuts)))
                sys.exit(f"{name}: {label} wrote in other cuts than the baseline: from write {at + 1} on, "
                         f"{ours_cuts[at:at + 5]} where the baseline wrote {base_cuts[at:at + 5]} "
                         f"({len(ours_cuts)} writes against {len(base_cuts)})")
        for label, m in (("baseline (C)", base), ("floor (C)", floor), ("scorekeeper", ours)):
            s = m["syscalls"]
            lines.append(
                f"| {name} | {label} | {m['instructions']:,} | "
                f"{m['instructions'] / base['instructions']:.3f} | "
                f"{m['instructions'] / floor['instructions']:.3f} | {s.get('read', 0)} | "
                f"{s.get('write', 0)} | {s.get('lseek', 0)} | {s.get('fstat', 0) + s.get('newfstatat', 0)} | "
                f"{sum(s.values())} | {m['allocs']} | {m['peak_heap']:,} B | {m['left']} B | "
                f"{m['rss_kb']:.0f} | {m['rss_kb'] / base['rss_kb']:.3f} | {m['rss_kb'] / floor['rss_kb']:.3f} |")
        rows.append((name, base, ours))

    by_name = {name: ours["instructions"] for name, _, ours in rows}
    lines.append("")
    lines.append(f"Doubling the players (1024 -> 2048): scorekeeper's instructions grow "
                 f"x{by_name['2048 players'] / by_name['1024 players']:.2f}.")
    table = "\n".join(lines)
    print(table)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(table + "\n")


if __name__ == "__main__":
    main()
