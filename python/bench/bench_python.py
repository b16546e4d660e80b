#!/usr/bin/env python3
"""Throughput of the Python bindings against the C++ batch path (same run,
same points), and the scaling of orvik.dask over 1, 2 and 4 worker processes.

    PYTHONPATH=<build>/python python3 bench_python.py [--points 1000000]
        [--threads 0] [--repeat 5] [--dask-points 2000000] [--workers 1 2 4]
"""

import argparse
import os
import sys
import time

import numpy as np

import orvik
from orvik._orvik import _testing

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from conftest import random_points  # noqa: E402


def best_of(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def bench_bindings(model, n, threads, repeat):
    """Best of `repeat` runs of each path; the Python call and the C++ batch
    path alternate so that both see the same load of the machine."""
    t, r, th, ph, est, ist, by = random_points(n, seed=11)
    print(f"bindings: {n} points, threads={threads or orvik.hardware_threads()}, "
          f"drivers 0 (scalars)")
    print(f"{'source':10} {'python pts/s':>14} {'C++ batch pts/s':>16} {'ratio':>7}")
    for source in ("internal", "external", "total"):
        f = getattr(model, source)
        py = cpp = float("inf")
        for _ in range(repeat):
            py = min(py, best_of(lambda: f(t, r, th, ph, threads=threads), 1))
            cpp = min(cpp, _testing.time_batch(model, source, t, r, th, ph, threads, 1))
        print(f"{source:10} {n / py:14.3e} {n / cpp:16.3e} {cpp / py:7.3f}")


def bench_dask(model_dir, n, workers_list, chunk):
    import dask.array as da
    import distributed

    import orvik.dask

    t, r, th, ph, est, ist, by = random_points(n, seed=5)
    pts = np.stack([t, r, th, ph, est, ist, by], axis=1)
    files = orvik.model_files(model_dir)
    print(f"dask: {n} points (total field), chunks of {chunk}, 1 thread per worker")
    print(f"{'workers':>7} {'seconds':>8} {'pts/s':>10} {'speed-up':>8}")
    first = None
    for w in workers_list:
        with distributed.LocalCluster(n_workers=w, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            client.wait_for_workers(w, timeout=120)
            x = da.from_array(pts, chunks=(chunk, 7))
            x = x.persist()  # points already on the workers: time the evaluation only
            distributed.wait(x)
            lazy = orvik.dask.evaluate(files, x, source="total", threads=1)
            client.compute(lazy[:10]).result()  # load the model on the workers
            sec = float("inf")
            for _ in range(2):
                t0 = time.perf_counter()
                done = lazy.persist()
                distributed.wait(done)
                sec = min(sec, time.perf_counter() - t0)
                client.cancel(done)  # forget the result: the next run computes again
                del done
            first = first or sec
            print(f"{w:7d} {sec:8.3f} {n / sec:10.3e} {first / sec:8.2f}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--model-dir", default=os.path.join(HERE, "..", "..", "D"))
    p.add_argument("--points", type=int, default=1_000_000)
    p.add_argument("--threads", type=int, default=0)
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--dask-points", type=int, default=1_000_000)
    p.add_argument("--chunk", type=int, default=100_000)
    p.add_argument("--workers", type=int, nargs="*", default=[1, 2, 4])
    a = p.parse_args()
    model = orvik.Model.from_dir(a.model_dir)
    bench_bindings(model, a.points, a.threads, a.repeat)
    bench_bindings(model, a.points // 10, 1, a.repeat)
    if a.workers:
        bench_dask(a.model_dir, a.dask_points, a.workers, a.chunk)


if __name__ == "__main__":
    main()
