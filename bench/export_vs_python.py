#!/usr/bin/env python3
"""`tarnwick --export` against Python's json: load the same players.json,
then dump it indented with sorted keys. Both run as whole commands, in
alternating rounds, so a busy machine slows both alike; prints the medians
and their ratio.

    python3 bench/export_vs_python.py [--build build] [--players 10000] [--rounds 15]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

PYTHON_SIDE = (
    "import json, sys\n"
    "with open(sys.argv[1], encoding='utf-8') as f: data = json.load(f)\n"
    "with open(sys.argv[2], 'w', encoding='utf-8') as f: json.dump(data, f, indent=4, sort_keys=True)\n"
)


def timed(command):
    """Wall time and CPU time (user + system) of one run of the command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--players", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    tarnwick = os.path.join(args.build, "src", "tarnwick")
    if not os.path.exists(tarnwick):
        tarnwick = os.path.join(args.build, "tarnwick")
    make_data = os.path.join(args.build, "bench", "make_bench_data")
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        subprocess.run([make_data, data, str(args.players)], check=True)
        players = os.path.join(data, "players.json")
        ours_cmd = [tarnwick, "--data-dir", data, "--export", os.path.join(folder, "export.json")]
        python_cmd = [sys.executable, "-c", PYTHON_SIDE, players, os.path.join(folder, "python.json")]
        # One unmeasured round of each warms the page cache.
        timed(ours_cmd)
        timed(python_cmd)
        ours, python = [], []
        for _ in range(args.rounds):
            ours.append(timed(ours_cmd))
            python.append(timed(python_cmd))
    print(f"{args.players} players, {args.rounds} rounds, medians")
    print(f"  {'':28}{'wall':>10}{'CPU':>10}")
    for label, runs in (("tarnwick --export", ours), ("python json load + dump", python)):
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        print(f"  {label:28}{wall * 1000:8.1f}ms{cpu * 1000:8.1f}ms")
    for i, kind in enumerate(("wall", "CPU")):
        ratio = statistics.median(o[i] for o in ours) / statistics.median(p[i] for p in python)
        print(f"  ratio, {kind:21}{ratio:10.3f}  (target: at most 0.2)")


if __name__ == "__main__":
    main()
