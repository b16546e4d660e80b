"""orvik.dask on a local cluster of worker processes (loopback only): about
10^6 points in chunks, equal to the bit to a direct evaluation."""

import os

import numpy as np
import pytest

import orvik
import orvik.dask
from conftest import MODEL_DIR, random_points

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

N = 1_000_000
CHUNK = 125_000
TIMEOUT = 180  # seconds for any one step


def worker_pid_and_cache():
    return os.getpid(), len(orvik.dask._cache)


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       worker_dashboard_address=None, timeout=TIMEOUT)
    c = distributed.Client(cluster, timeout=TIMEOUT)
    try:
        c.wait_for_workers(3, timeout=TIMEOUT)
        yield c
    finally:
        c.close(timeout=60)
        cluster.close(timeout=60)


def test_cluster_equals_direct_evaluation(client):
    t, r, th, ph, est, ist, by = random_points(N, seed=7)
    pts = np.stack([t, r, th, ph, est, ist, by], axis=1)
    files = orvik.model_files(str(MODEL_DIR))
    lazy = orvik.dask.evaluate(files, da.from_array(pts, chunks=(CHUNK, 7)), source="total")
    assert lazy.shape == (N, 4) and lazy.chunks[0] == (CHUNK,) * (N // CHUNK)
    got = client.compute(lazy).result(timeout=TIMEOUT)
    want = orvik.Model(*files).total(t, r, th, ph, est, ist, by)
    assert got.shape == want.shape
    assert np.array_equal(got.view(np.uint64), np.ascontiguousarray(want).view(np.uint64))

    # Each worker process loaded the model once and kept it.
    info = client.run(worker_pid_and_cache)
    assert len({pid for pid, _ in info.values()}) == 3
    assert sum(n for _, n in info.values()) >= 1 and all(n <= 1 for _, n in info.values())


def test_internal_and_commands_on_a_grid(client):
    # A (..., 4) array with several chunked axes; drivers as scalars.
    t, r, th, ph = (a[:60_000].reshape(200, 300) for a in random_points(60_000, seed=3)[:4])
    pts = da.from_array(np.stack([t, r, th, ph], axis=-1), chunks=(50, 100, 4))
    files = orvik.model_files(str(MODEL_DIR))
    model = orvik.Model(*files)
    model.command("DEGREE 1 6")
    model.command("NO GSM_IND")
    for source, want in (("internal", model.internal(t, r, th, ph)),
                         ("external", model.external(t, r, th, ph, -30.0, 5.0, 2.0))):
        lazy = orvik.dask.evaluate(MODEL_DIR, pts, source=source, est=-30.0, ist=5.0, imf_by=2.0,
                                   commands=("DEGREE 1 6", "NO GSM_IND"))
        got = client.compute(lazy).result(timeout=TIMEOUT)
        assert np.array_equal(got, want)


def test_load_failure_reaches_the_client(client, tmp_path):
    files = (str(tmp_path / "missing.cof"),) + orvik.model_files(str(MODEL_DIR))[1:]
    lazy = orvik.dask.evaluate(files, da.zeros((10, 4), chunks=(5, 4)))
    with pytest.raises(orvik.LoadError) as e:
        client.compute(lazy).result(timeout=TIMEOUT)
    assert e.value.status == 38


def test_argument_checks():
    with pytest.raises(ValueError):
        orvik.dask.evaluate(MODEL_DIR, np.zeros((3, 5)))
    with pytest.raises(ValueError):
        orvik.dask.evaluate(MODEL_DIR, np.zeros((3, 4)), source="both")
