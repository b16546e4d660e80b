"""The regrouped method from Python: method= of the evaluation members, of
Model.grid and of orvik.dask; within 2e-14 |B| of the exact method on the
bundled model, the same values for any thread count, the external part
added as in the exact method, unknown names refused."""

import numpy as np
import pytest

import orvik
import orvik.dask
from conftest import MODEL_DIR, random_points


def worst_relative(a, b, theta=None):
    """Worst component difference over |B|; with theta only farther than
    0.1 rad from the poles, where the exact method itself is accurate to
    better than 2e-14 |B| (nearer, its error grows to 1e-10 |B| outside its
    pole caps, while the regrouped one stays at 1e-15: tests/regrouped_test.cpp
    checks both against a long double reference)."""
    mag = np.linalg.norm(b[..., :3], axis=-1)
    rel = np.max(np.abs(a[..., :3] - b[..., :3]), axis=-1) / mag
    if theta is not None:
        rel = rel[np.sin(theta) > 0.1]
    return np.max(rel)


def test_internal_and_total_within_the_bound(model, points):
    t, r, th, ph, est, ist, by = points
    exact = model.internal(t, r, th, ph)
    rg = model.internal(t, r, th, ph, method="regrouped")
    assert worst_relative(rg, exact, th) <= 2e-14
    assert np.array_equal(rg, model.internal(t, r, th, ph, method="regrouped", threads=1))
    total = model.total(t, r, th, ph, est, ist, by, method="regrouped")
    ext = model.external(t, r, th, ph, est, ist, by)
    assert np.array_equal(total[..., :3], rg[..., :3] + ext)
    geo = model.internal_geodetic(t, 45.0, 10.0, 0.5, method="regrouped")
    assert worst_relative(geo, model.internal_geodetic(t, 45.0, 10.0, 0.5)) <= 2e-14


def test_nan_outside_the_domain(model):
    out = model.internal([0.0, 0.0, np.nan], [-1.0, 6371.2, 6371.2], [0.5, 4.0, 0.5], 0.1,
                         method="regrouped")
    assert np.isnan(out).all()


def test_unknown_method_is_refused(model):
    with pytest.raises(ValueError, match="'exact' or 'regrouped'"):
        model.internal(0.0, 6371.2, 0.5, 0.1, method="fast")


def test_grid_regrouped_is_circle_regrouped(model):
    a = model.grid([10.0, 20.0], [0.0, 90.0], height=[0.0], method="regrouped", dataset=False)
    b = model.grid([10.0, 20.0], [0.0, 90.0], height=[0.0], method="circle_regrouped",
                   dataset=False)
    assert np.array_equal(a.x, b.x) and np.array_equal(a.z, b.z)


def test_dask_method():
    da = pytest.importorskip("dask.array")
    t, r, th, ph, *_ = random_points(5000, seed=3)
    pts = da.from_array(np.stack([t, r, th, ph], axis=-1), chunks=(1000, 4))
    got = orvik.dask.evaluate(MODEL_DIR, pts, source="internal", method="regrouped").compute()
    want = orvik.Model.from_dir(str(MODEL_DIR)).internal(t, r, th, ph, method="regrouped")
    assert np.array_equal(got, want)
    with pytest.raises(ValueError):
        orvik.dask.evaluate(MODEL_DIR, pts, method="fast")
