"""Magnetic coordinates from Python: traced IGRF-14 reference values, numpy
broadcasting, the C++ batch's values, frames and the dipole."""

import numpy as np
import pytest

import orvik



def test_reference_values(igrf):
    # IGRF-14 at 2000.0, geodetic (60, 15, 100 km), MA height 300 km.
    r = orvik.magnetic_coordinates(igrf, 0.0, 60.0, 15.0, 100.0, quantities=["qd", "apex"],
                                   reference_height=300.0)
    assert abs(r["qd_lat"] - 56.5577) < 2e-3
    assert abs(r["qd_lon"] - 94.1126) < 2e-3
    assert abs(r["ma_lat"] - 55.9754) < 2e-3
    assert abs(r["apex_height"] - 14935.71) < 0.05
    assert r["failure"] == 0


def test_broadcast_and_failures(igrf):
    lat = np.array([[10.0, 40.0, 70.0], [-20.0, -50.0, np.nan]])
    r = orvik.magnetic_coordinates(igrf, "2026-12-21", lat, 30.0, 0.0,
                                   quantities=["cd", "qd", "mlt", "modip", "conjugate"])
    for k in ("cd_lat", "qd_lat", "mlt", "modip", "conj_lat", "failure"):
        assert r[k].shape == lat.shape
    assert np.isnan(r["qd_lat"][1, 2]) and r["failure"][1, 2] != 0
    assert "input" in orvik.coords_failure_reason(int(r["failure"][1, 2]))
    assert np.all(np.isfinite(r["qd_lat"][0]))
    # The conjugates of points at 40 and 70 degrees north lie in the south.
    assert np.all(r["conj_lat"][0, 1:] < 0)
    # Same values whatever the number of threads.
    r1 = orvik.magnetic_coordinates(igrf, "2026-12-21", lat, 30.0, 0.0,
                                    quantities=["qd", "conjugate"], threads=1)
    np.testing.assert_array_equal(r1["qd_lat"], r["qd_lat"])
    with pytest.raises(ValueError):
        orvik.magnetic_coordinates(igrf, 0.0, 0.0, 0.0, 0.0, quantities=["xyz"])
    with pytest.raises(ValueError):
        orvik.magnetic_coordinates(igrf, 0.0, 0.0, 0.0, 0.0, mlt="noon")


def test_dipole_frames_sun(igrf):
    d = orvik.dipole(igrf, orvik.day_from_decimal_year(2020.0))
    assert abs(d["pole_latitude"] - 80.5872) < 1e-4
    assert abs(d["pole_longitude"] + 72.6774) < 1e-4
    r = orvik.frame_rotation(igrf, 100.0, "gsm", "sm")
    np.testing.assert_allclose(r @ r.T, np.eye(3), atol=1e-15)
    back = orvik.frame_rotation(igrf, 100.0, "sm", "gsm")
    np.testing.assert_allclose(back @ r, np.eye(3), atol=1e-15)
    lat, lon = orvik.subsolar_point(171.5)
    assert abs(lat - 23.437818) < 5e-5 and abs(lon - 0.402403) < 5e-5
    with pytest.raises(ValueError):
        orvik.frame_rotation(igrf, 0.0, "geo", "gsx")


@pytest.mark.parametrize("dataset", [False, True])
def test_grid_columns(igrf, dataset):
    if dataset:
        pytest.importorskip("xarray")
    lat, lon = np.array([-40.0, 0.0, 40.0]), np.array([0.0, 90.0])
    g = igrf.grid(lat, lon, height=[0.0, 300.0], t="2026-12-21", source="internal",
                  dataset=dataset)
    g = orvik.add_magnetic_coordinates(g, igrf, quantities=["qd", "mlt"], reference_height=110.0)
    qd = np.asarray(g["qd_lat"] if dataset else g.qd_lat)
    assert qd.shape == (3, 2, 2)
    la, lo, h = np.meshgrid(lat, lon, [0.0, 300.0], indexing="ij")
    want = orvik.magnetic_coordinates(igrf, "2026-12-21", la, lo, h, quantities=["qd", "mlt"],
                                      reference_height=110.0)
    np.testing.assert_array_equal(qd, want["qd_lat"])
    mlt = np.asarray(g["mlt"] if dataset else g.mlt)
    np.testing.assert_array_equal(mlt, want["mlt"])
    # A geocentric grid at one radius: scalar level, same shape as the field.
    gc = igrf.grid(lat, lon, radius=7000.0, t=0.0, source="internal", dataset=False)
    gc = orvik.add_magnetic_coordinates(gc, igrf, quantities=["cd"])
    assert gc.cd_lat.shape == (3, 2)


def test_reused_coordinates_follow_the_model():
    # The coordinates object is kept per model between calls: a change of the
    # degree range or of the options is seen, the same call gives the same
    # values, and a new model of the same file gives them too.
    m = orvik.Model.named("igrf14")
    lat = np.array([60.0, -35.0, 10.0])
    lon = np.array([15.0, 140.0, -70.0])
    h = np.array([100.0, 0.0, 400.0])

    def qd(model, **kw):
        return orvik.magnetic_coordinates(model, "2026-12-21", lat, lon, h, quantities=["qd"], **kw)

    first = qd(m)
    assert np.array_equal(qd(m)["qd_lat"], first["qd_lat"])
    ma110 = qd(m, reference_height=110.0)["ma_lat"]
    assert not np.array_equal(ma110, first["ma_lat"])
    m.set_degree_range(1, 1)
    dip = qd(m)
    fresh = orvik.Model.named("igrf14")
    fresh.set_degree_range(1, 1)
    assert np.array_equal(dip["qd_lat"], qd(fresh)["qd_lat"])
    assert not np.array_equal(dip["qd_lat"], first["qd_lat"])
    m.reset_degree_range()
    assert np.array_equal(qd(m)["qd_lat"], first["qd_lat"])
    del m
    assert np.array_equal(qd(orvik.Model.named("igrf14"))["qd_lat"], first["qd_lat"])
