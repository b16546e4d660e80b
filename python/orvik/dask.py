"""Evaluation of orvik over Dask arrays: blocks of points go to the workers of
a Dask cluster; each worker process loads the model once and keeps it for
later blocks. The model is whatever orvik.Model.load takes (a bundled name
such as "igrf14", an SHC or COF file, a model directory) or the three files
(main, sm, gsm) of a model.

    import dask.array as da, distributed, orvik.dask
    client = distributed.Client("tcp://scheduler:8786")   # or a LocalCluster
    pts = da.from_zarr(...)                               # (..., 4) or (..., 7)
    b = orvik.dask.evaluate("/data/D", pts, source="total")   # or "igrf14", a file
    b.to_zarr(...)                                        # (..., 4): x, y, z, f

Model files must be readable under the same paths on every worker; a name is
looked up on each worker's data search path.
"""

import os
import threading

import numpy as np

from . import Model

__all__ = ["evaluate", "cached_model", "clear_cache"]

_cache = {}
_lock = threading.Lock()

_SOURCES = ("internal", "external", "total")


def _model_key(model):
    """What a worker loads: the three files as a tuple, or the text that
    Model.load takes (a name, a file or a directory)."""
    if isinstance(model, (str, os.PathLike)):
        return os.fspath(model)
    return tuple(os.fspath(f) for f in model)


def cached_model(model, commands=(), max_degree=0):
    """The model with `commands` applied, loaded once per process (the cache
    of a worker): `model` is the three files (main, sm, gsm) or what
    Model.load takes (a name such as "igrf14", an SHC or COF file, a model
    directory), loaded with `max_degree`."""
    key = (_model_key(model), tuple(commands), int(max_degree))
    with _lock:
        m = _cache.get(key)
        if m is None:
            files_or_name = key[0]
            if isinstance(files_or_name, tuple):
                m = Model(*files_or_name)
            else:
                m = Model.load(files_or_name, max_degree=key[2])
            for c in key[1]:
                m.command(c)
            _cache[key] = m
        return m


def clear_cache():
    """Forgets the models loaded by this process."""
    with _lock:
        _cache.clear()


def _evaluate_block(block, model, commands, max_degree, source, drivers, threads,
                    method="exact"):
    m = cached_model(model, commands, max_degree)
    cols = [block[..., k] for k in range(block.shape[-1])]
    # The time column holds days (day=: never taken for decimal years).
    if source == "internal":
        return np.ascontiguousarray(
            m.internal(*cols[1:4], day=cols[0], threads=threads, method=method))
    args = cols[1:] if len(cols) == 7 else cols[1:4] + list(drivers)
    return np.ascontiguousarray(
        getattr(m, source)(*args, day=cols[0], threads=threads, method=method))


def evaluate(model_files, points, source="total", est=0.0, ist=0.0, imf_by=0.0, commands=(),
             threads=1, max_degree=0, method="exact"):
    """Evaluates the model at a Dask array of points, block by block.

    model_files  the model: what Model.load takes (a bundled name such as
                 "igrf14", an SHC or COF file, a model directory), or the
                 (main, sm, gsm) paths of a three-file model
    points       array (..., 4) with columns t (days from 2000-01-01T00:00 UT),
                 r (km), theta (geocentric colatitude, rad), phi (east
                 longitude, rad); or (..., 7) with est, ist, imf_by (nT) added.
                 A numpy array is wrapped with dask.array.from_array.
    source       "internal", "external" or "total"
    est, ist, imf_by  drivers (nT, scalars) for points with 4 columns
    commands     control commands applied after loading, e.g. ("NO GSM_IND",)
    threads      threads of each block's batch evaluation (1 suits one Dask
                 thread per worker core; 0 uses all cores)
    max_degree   as for Model.load (0 keeps every degree)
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
        # A path (it exists, or holds a '/') made absolute for the workers;
        # a name is looked up on each worker (the rule of Model.load).
        text = os.fspath(model_files)
        model = os.path.abspath(text) if os.path.exists(text) or "/" in text else text
    else:
        model = tuple(os.path.abspath(os.fspath(f)) for f in model_files)
        if len(model) != 3:
            raise ValueError("orvik.dask: give the model as a name, a file or a directory (what "
                             "orvik.Model.load takes), or as its main, SM and GSM files")
    if not isinstance(points, da.Array):
        points = da.from_array(np.asarray(points, dtype=np.float64))
    if points.ndim < 1 or points.shape[-1] not in (4, 7):
        raise ValueError("orvik.dask: points have shape (..., 4) or (..., 7)")
    if source == "internal" and points.shape[-1] == 7:
        points = points[..., :4]
    points = points.astype(np.float64).rechunk({points.ndim - 1: -1})
    ncomp = 3 if source == "external" else 4
    chunks = points.chunks[:-1] + ((ncomp,),)
    return points.map_blocks(_evaluate_block, model, tuple(commands), int(max_degree), source,
                             (float(est), float(ist), float(imf_by)), int(threads), method,
                             dtype=np.float64, chunks=chunks,
                             meta=np.empty((0,) * points.ndim, dtype=np.float64))
