"""Navigation helpers: the World Magnetic Model's error model against its
published test values, compass zones, grid variation, and driver series
(drivers=) against the same drivers given as arrays, bit for bit."""

import warnings

import numpy as np
import pytest

import orvik

# WMM2025 test points (year, height km, lat, lon) with H (nT), D, GV (deg)
# and sigma_D (deg) as published.
WMM_TABLE = [
    (2025.0, 0, 80, 0, 6523.2, 1.28, 1.28, 0.8702),
    (2025.0, 0, 0, 120, 39677.9, -0.16, np.nan, 0.2937),
    (2025.0, 0, -80, 240, 16898.1, 68.78, -51.22, 0.4128),
    (2025.0, 100, 80, 0, 6216.7, 0.85, 0.85, 0.9093),
    (2027.5, 0, 80, 0, 6507.5, 2.59, 2.59, 0.8721),
    (2027.5, 100, -80, 240, 15927.0, 67.93, -52.07, 0.4281),
]



def test_uncertainty_and_grid_variation_equal_the_published_table(wmm):
    year, h, lat, lon, H, D, GV, sd = (np.array(c, dtype=float) for c in zip(*WMM_TABLE))
    b = wmm.internal_geodetic(orvik.day_from_decimal_year(year), lat, lon, h)
    e = orvik.elements(b)
    np.testing.assert_allclose(e.h, H, atol=0.05)
    np.testing.assert_allclose(e.d, D, atol=0.005)
    u = wmm.uncertainty(e.h)
    assert u._fields == ("x", "y", "z", "f", "h", "d", "i")
    np.testing.assert_allclose(u.d, sd, atol=6e-5)
    assert (u.x == 137).all() and (u.y == 89).all() and (u.z == 141).all()
    assert (u.f == 138).all() and (u.h == 133).all() and (u.i == 0.20).all()
    gv = orvik.grid_variation(e.d, lat, lon)
    np.testing.assert_array_equal(np.isnan(gv), np.isnan(GV))
    np.testing.assert_allclose(gv[~np.isnan(GV)], GV[~np.isnan(GV)], atol=0.005)
    assert orvik.zone(e.h).tolist() == ["none"] * 6


def test_error_model_by_name_and_its_absence(wmm):
    em = wmm.error_model
    assert em.model == "WMM2025" and em.d_coefficient == 5417 and em.degree == 12
    assert orvik.error_model_for("WMMHR-2025").d_coefficient == 5205
    assert orvik.error_model_for("IGRF14") is None
    igrf = orvik.Model.named("igrf14")
    assert igrf.error_model is None
    with pytest.raises(ValueError, match="no published error model"):
        igrf.uncertainty(20000.0)
    cut = orvik.Model.named("wmm2025")
    cut.set_degree_range(1, 6)
    assert cut.error_model is None
    with pytest.raises(ValueError):
        cut.uncertainty(20000.0)
    # The cap at H = 0, NaN through, shapes kept.
    d = wmm.uncertainty(np.array([[0.0, np.nan], [41875.0, 100.0]])).d
    assert d.shape == (2, 2) and d[0, 0] == 180.0 and np.isnan(d[0, 1])
    assert abs(d[1, 0] - 0.2904) < 6e-5 and abs(d[1, 1] - 54.17) < 0.005


def test_zones_and_their_limits(wmm):
    z = orvik.zone([0.0, 1999.999, 2000.0, 5999.999, 6000.0, np.nan])
    assert z.tolist() == ["blackout", "blackout", "caution", "caution", "none", "NaN"]
    assert orvik.zone(3000.0).shape == ()
    e = orvik.elements(wmm.internal_geodetic("2026-12-21", 85.5, 134.5, 0.0))
    assert str(orvik.zone(e.h)) == "blackout"


TABLE = ("time,est,ist,imf_by\n2005-06-30T00:00Z,-10.5,-3.25,1.5\n2005-06-30T01:00Z,-20,-6,2.5\n"
         "2005-06-30T03:00Z,-30,,3.5\n2005-06-30T04:00Z,-40,-12,\n")
# Point times and the drivers the hourly rule gives them (9999: a gap).
TIMES = ["2005-06-29T23:59:59", "2005-06-30T00:00", "2005-06-30T00:59:59", "2005-06-30T01:00",
         "2005-06-30T02:00", "2005-06-30T03:30", "2005-06-30T04:59", "2005-06-30T05:00"]
TYPED = [(9999, 0, 0), (-10.5, -3.25, 1.5), (-10.5, -3.25, 1.5), (-20, -6, 2.5), (9999, 0, 0),
         (9999, 0, 3.5), (-40, -12, 0), (9999, 0, 0)]
GAPS = 5


def test_drivers_equal_typed_drivers_to_the_bit(model, tmp_path):
    path = tmp_path / "drivers.csv"
    path.write_text(TABLE)
    series = orvik.DriverSeries.read(path)
    assert len(series) == 4 and np.isnan(series.ist[2]) and np.isnan(series.imf_by[3])
    est, ist, by = (np.array(c, dtype=float) for c in zip(*TYPED))
    lat = np.linspace(-60, 70, len(TIMES))
    with pytest.warns(orvik.DriverGapWarning, match=f"{GAPS} points in a gap"):
        a = model.total_geodetic(TIMES, lat, 25.0, 0.1, drivers=series)
    b = model.total_geodetic(TIMES, lat, 25.0, 0.1, est, ist, by)
    np.testing.assert_array_equal(a, b)
    with pytest.warns(orvik.DriverGapWarning):
        a = model.external(TIMES, 7000.0, 1.0, 2.0, drivers=series)
    np.testing.assert_array_equal(a, model.external(TIMES, 7000.0, 1.0, 2.0, est, ist, by))
    # A mapping of columns (datetime64 times) gives the same series.
    cols = {"time": np.array(["2005-06-30T00:00", "2005-06-30T01:00"], dtype="datetime64[s]"),
            "est": [-10.5, -20], "ist": [-3.25, -6], "imf_by": [1.5, 2.5]}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        c = model.total(TIMES[1:4], 7000.0, 1.0, 2.0, drivers=cols)
    np.testing.assert_array_equal(c, model.total(TIMES[1:4], 7000.0, 1.0, 2.0, est[1:4],
                                                 ist[1:4], by[1:4]))
    # A grid at one time takes the drivers of its hour.
    g = model.grid([0, 30], [0, 90], t="2005-06-30T01:30", drivers=series, dataset=False)
    h = model.grid([0, 30], [0, 90], t="2005-06-30T01:30", est=-20, ist=-6, imf_by=2.5,
                   dataset=False)
    np.testing.assert_array_equal(g.x, h.x)
    # Not both.
    with pytest.raises(TypeError, match="not both"):
        model.total(TIMES, 7000.0, 1.0, 2.0, est=1.0, drivers=series)


def test_driver_series_errors(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("time,est,ist,imf_by\n2005-06-30,1,x,2\n")
    with pytest.raises(ValueError, match=r"bad.csv:2: cannot read the Ist \"x\""):
        orvik.DriverSeries.read(bad)
    with pytest.raises(OSError, match="cannot open the driver table"):
        orvik.DriverSeries.read(tmp_path / "none.csv")
    with pytest.raises(ValueError, match="same clock hour"):
        orvik.DriverSeries(["2005-06-30T00:00", "2005-06-30T00:30"], [1, 1], [1, 1], [1, 1])
    with pytest.raises(ValueError, match="missing: imf_by"):
        orvik.DriverSeries.from_table({"time": [0.0], "est": [1], "ist": [1]})
    with pytest.raises(TypeError):
        orvik.DriverSeries.from_table([1, 2, 3])


def test_pandas_and_xarray_tables(model):
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"est": [-10.5, -20], "ist": [-3.25, -6], "imf_by": [1.5, 2.5]},
                         index=pd.to_datetime(["2005-06-30T00:00", "2005-06-30T01:00"]))
    a = model.total(TIMES[1:4], 7000.0, 1.0, 2.0, drivers=frame)
    b = model.total(TIMES[1:4], 7000.0, 1.0, 2.0, [-10.5, -10.5, -20], [-3.25, -3.25, -6],
                    [1.5, 1.5, 2.5])
    np.testing.assert_array_equal(a, b)
    xr = pytest.importorskip("xarray")
    ds = xr.Dataset.from_dataframe(frame.rename_axis("time"))
    np.testing.assert_array_equal(model.total(TIMES[1:4], 7000.0, 1.0, 2.0, drivers=ds), b)
