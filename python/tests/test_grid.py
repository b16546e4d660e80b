"""Model.grid: shapes, coordinates, the bits of point evaluation, the
regrouped method's bound, and the xarray.Dataset form."""

import math

import numpy as np
import pytest

import orvik


def bits_equal(a, b):
    a = np.ascontiguousarray(a)
    b = np.ascontiguousarray(b)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


LAT = np.array([90.0, 45.5, 0.0, -10.25, -90.0])
LON = np.array([-180.0, -20.0, 0.0, 33.3, 359.0, 400.0])
T = 2000.0


@pytest.mark.parametrize("source", ["total", "internal", "external"])
def test_geodetic_grid_equals_point_evaluation(model, source):
    heights = [0.0, 350.0]
    g = model.grid(LAT, LON, height=heights, t=T, est=11.0, ist=-4.0, imf_by=2.0,
                   source=source, dataset=False)
    assert g.x.shape == (5, 6, 2)
    assert bits_equal(g.latitude, LAT) and bits_equal(g.longitude, LON)
    assert bits_equal(g.height, np.array(heights))
    la, lo, h = np.meshgrid(LAT, LON, heights, indexing="ij")
    member = getattr(model, source + "_geodetic")
    if source == "internal":
        want = member(T, la, lo, h)
    else:
        want = member(T, la, lo, h, 11.0, -4.0, 2.0)
    for k, name in enumerate("xyzf"[: want.shape[-1]]):
        assert bits_equal(getattr(g, name), want[..., k]), name


def test_geocentric_grid_and_scalar_level(model):
    g = model.grid(LAT, LON, radius=7000.0, t=T, source="internal", dataset=False)
    assert g.x.shape == (5, 6)
    theta = np.array([(90.0 - a) * (math.pi / 180.0) for a in LAT])
    phi = np.array([math.remainder(b, 360.0) * (math.pi / 180.0) for b in LON])
    th, ph = np.meshgrid(theta, phi, indexing="ij")
    want = model.internal(T, 7000.0, th, ph)
    assert bits_equal(np.stack([g.x, g.y, g.z, g.f], axis=-1), want)


def test_regrouped_method_within_its_bound(model):
    lat = np.linspace(-90, 90, 19)
    lon = np.linspace(-180, 180, 37)
    a = model.grid(lat, lon, t=T, source="internal", dataset=False)
    b = model.grid(lat, lon, t=T, source="internal", method="circle_regrouped", dataset=False)
    B = np.sqrt(a.x ** 2 + a.y ** 2 + a.z ** 2)
    for n in "xyz":
        assert np.all(np.abs(getattr(a, n) - getattr(b, n)) <= 1e-13 * B)
    with pytest.raises(ValueError):
        model.grid(lat, lon, t=T, method="fast")
    with pytest.raises(ValueError):
        model.grid(lat, lon, height=0.0, radius=7000.0, t=T)


def test_dataset_when_xarray_is_installed(model):
    xr = pytest.importorskip("xarray")
    ds = model.grid(LAT, LON, height=[0.0, 100.0, 200.0], t="2005-01-01T00:00Z")
    assert isinstance(ds, xr.Dataset)
    assert ds["x"].dims == ("latitude", "longitude", "height")
    assert ds["f"].shape == (5, 6, 3)
    assert bits_equal(ds["longitude"].values, LON)
    assert ds.attrs["frame"] == "geodetic"
    g = model.grid(LAT, LON, height=[0.0, 100.0, 200.0], t="2005-01-01T00:00Z", dataset=False)
    assert bits_equal(ds["z"].values, g.z)
