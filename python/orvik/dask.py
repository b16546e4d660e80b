"""Evaluation of orvik over Dask arrays: blocks of points go to the workers of
a Dask cluster; each worker process loads the model once from its three files
and keeps it for later blocks.

    import dask.array as da, distributed, orvik.dask
    client = distributed.Client("tcp://scheduler:8786")   # or a LocalCluster
    pts = da.from_zarr(...)                               # (..., 4) or (..., 7)
    b = orvik.dask.evaluate(orvik.model_files("/data/D"), pts, source="total")
    b.to_zarr(...)                                        # (..., 4): x, y, z, f

The model files must be readable under the same paths on every worker.
"""

import os
import threading

import numpy as np

from . import Model, model_files as _model_files

__all__ = ["evaluate", "cached_model", "clear_cache"]

_cache = {}
_lock = threading.Lock()

_SOURCES = ("internal", "external", "total")


def cached_model(files, commands=()):
    """The model of `files` (main, sm, gsm) with `commands` applied, loaded
    once per process (the cache of a worker)."""
    key = (tuple(files), tuple(commands))
    with _lock:
        m = _cache.get(key)
        if m is None:
            m = Model(*key[0])
            for c in key[1]:
                m.command(c)
            _cache[key] = m
        return m


def clear_cache():
    """Forgets the models loaded by this process."""
    with _lock:
        _cache.clear()


def _evaluate_block(block, files, commands, source, drivers, threads, method="exact"):
    m = cached_model(files, commands)
    cols = [block[..., k] for k in range(block.shape[-1])]
    if source == "internal":
        return np.ascontiguousarray(m.internal(*cols[:4], threads=threads, method=method))
    args = cols if len(cols) == 7 else cols[:4] + list(drivers)
    return np.ascontiguousarray(getattr(m, source)(*args, threads=threads, method=method))


def evaluate(model_files, points, source="total", est=0.0, ist=0.0, imf_by=0.0, commands=(),
             threads=1, method="exact"):
    """Evaluates the model at a Dask array of points, block by block.

    model_files  (main, sm, gsm) paths, or a model directory
    points       array (..., 4) with columns t (days from 2000-01-01T00:00 UT),
                 r (km), theta (geocentric colatitude, rad), phi (east
                 longitude, rad); or (..., 7) with est, ist, imf_by (nT) added.
                 A numpy array is wrapped with dask.array.from_array.
    source       "internal", "external" or "total"
    est, ist, imf_by  drivers (nT, scalars) for points with 4 columns
    commands     control commands applied after loading, e.g. ("NO GSM_IND",)
    threads      threads of each block's batch evaluation (1 suits one Dask
                 thread per worker core; 0 uses all cores)
    method       "exact" (default) or "regrouped": the internal field's
                 summation, as Model.internal's method (within a stated bound
                 of the exact field, not its bits)

    Returns a lazy Dask array (..., 4) (x, y, z, f in nT) for "internal" and
    "total", (..., 3) for "external", chunked like the points. Each point's
    value equals Model.<source> of it (with the same method) to the bit.
    """
    import dask.array as da

    if method not in ("exact", "regrouped"):
        raise ValueError("orvik.dask: method must be 'exact' or 'regrouped'")
    if source not in _SOURCES:
        raise ValueError(f"orvik.dask: source must be one of {_SOURCES}")
    if isinstance(model_files, (str, os.PathLike)):
        model_files = _model_files(os.fspath(model_files))
    files = tuple(os.path.abspath(os.fspath(f)) for f in model_files)
    if len(files) != 3:
        raise ValueError("orvik.dask: model_files are the main, SM and GSM files")
    if not isinstance(points, da.Array):
        points = da.from_array(np.asarray(points, dtype=np.float64))
    if points.ndim < 1 or points.shape[-1] not in (4, 7):
        raise ValueError("orvik.dask: points have shape (..., 4) or (..., 7)")
    if source == "internal" and points.shape[-1] == 7:
        points = points[..., :4]
    points = points.astype(np.float64).rechunk({points.ndim - 1: -1})
    ncomp = 3 if source == "external" else 4
    chunks = points.chunks[:-1] + ((ncomp,),)
    return points.map_blocks(_evaluate_block, files, tuple(commands), source,
                             (float(est), float(ist), float(imf_by)), int(threads), method,
                             dtype=np.float64, chunks=chunks,
                             meta=np.empty((0,) * points.ndim, dtype=np.float64))
