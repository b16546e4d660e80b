"""The numpy bindings against the C entries, broadcasting, errors, commands,
helpers and the released GIL."""

import shutil
import threading
import time
import warnings

import numpy as np
import pytest

import orvik
from orvik._orvik import _testing
from conftest import random_points


def bits_equal(a, b):
    """Equal to the bit, NaN included."""
    a = np.ascontiguousarray(a)
    b = np.ascontiguousarray(b)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


# ---- Bit-for-bit against the C entries ------------------------------------------------


@pytest.mark.parametrize("threads", [1, 3, 0])
def test_batch_equals_c_entries(model, points, threads):
    t, r, th, ph, est, ist, by = points
    got = model.internal(t, r, th, ph, threads=threads)
    assert got.shape == (len(t), 4)
    assert bits_equal(got, _testing.c_entries(model, "internal", t, r, th, ph))
    for est_used in (est, orvik.EST_OFF):
        want = _testing.c_entries(model, "external", t, r, th, ph, est_used, ist, by)
        assert bits_equal(model.external(t, r, th, ph, est_used, ist, by, threads=threads), want)
        want = _testing.c_entries(model, "total", t, r, th, ph, est_used, ist, by)
        assert bits_equal(model.total(t, r, th, ph, est_used, ist, by, threads=threads), want)


def test_commands_reach_the_evaluation(model, points):
    t, r, th, ph, est, ist, by = points
    full = model.total(t, r, th, ph, est, ist, by)
    assert model.command("DEGREE 2 5") == 0
    assert model.degree_range == (2, 5)
    model.command("NO GSM_IND")
    assert not model.part_enabled("gsm_induced")
    got = model.total(t, r, th, ph, est, ist, by)
    assert bits_equal(got, _testing.c_entries(model, "total", t, r, th, ph, est, ist, by))
    assert not np.array_equal(got, full)
    model.reset_degree_range()
    model.set_part(orvik.Part.gsm_induced, True)
    assert model.degree_range == (1, model.degree)
    assert bits_equal(model.total(t, r, th, ph, est, ist, by), full)


def test_setters_and_information(model, model_dir):
    assert model.degree == 13 and model.epoch == 2005.0
    assert model.epoch_day == orvik.day_from_decimal_year(2005.0) == 1826.25
    model.set_degree_range(9, 3)  # exchanged
    assert model.degree_range == (3, 9) and model.controls[13:] == [3, 9]
    for part in orvik.Part.__members__:
        model.set_part(part, False)
        assert not model.part_enabled(part)
        model.set_part(part, True)
        assert model.part_enabled(part)
    other = model.copy()
    other.command("DEGREE 1 1")
    assert model.degree_range == (3, 9) and other.degree_range == (1, 1)
    assert len(model.record()) == orvik.RECORD_SIZE
    with pytest.raises(ValueError):
        model.set_part("nonsense", False)
    files = orvik.model_files(str(model_dir))
    assert bits_equal(orvik.Model(*files).internal(100.0, 7000.0, 1.0, 2.0),
                      orvik.Model.from_dir(str(model_dir)).internal(100.0, 7000.0, 1.0, 2.0))


# ---- Broadcasting -----------------------------------------------------------------------


def test_broadcasting_matches_point_calls(model):
    t = np.array([0.0, 1000.0, 5000.0]).reshape(3, 1, 1)
    r = 6500.0
    th = np.linspace(0.1, 3.0, 4).reshape(1, 4, 1)
    ph = [[-1.0, 0.5]]  # a list, shape (1, 2)
    est = np.array([-20.0, 10.0])
    got = model.total(t, r, th, ph, est, 3, -2)
    assert got.shape == (3, 4, 2, 4)
    for i in range(3):
        for j in range(4):
            for k in range(2):
                one = model.total(float(t[i, 0, 0]), r, float(th[0, j, 0]), ph[0][k],
                                  float(est[k]), 3.0, -2.0)
                assert one.shape == (4,)
                assert bits_equal(got[i, j, k], one)
    # Scalars, integers, float32 and an empty set of points.
    assert model.internal(0, 6371, 1, 0).shape == (4,)
    assert bits_equal(model.internal(np.float32(0.5), 6371.2, 1.0, 0.0),
                      model.internal(0.5, 6371.2, 1.0, 0.0))
    assert model.external(np.zeros(0), 7000.0, 1.0, 0.0).shape == (0, 3)
    assert model.internal(np.zeros((2, 0)), 7000.0, 1.0, 0.0).shape == (2, 0, 4)


def test_non_contiguous_inputs(model, points):
    t, r, th, ph = (a[:4000] for a in points[:4])
    stacked = np.stack([t, r, th, ph], axis=1)  # columns are strided views
    got = model.internal(stacked[::2, 0], stacked[::2, 1], stacked[::2, 2], stacked[::2, 3])
    assert bits_equal(got, model.internal(t[::2].copy(), r[::2].copy(), th[::2].copy(),
                                          ph[::2].copy()))


# ---- Errors and non-finite values -------------------------------------------------------


def test_load_failures(tmp_path, model_dir):
    with pytest.raises(orvik.LoadError) as e:
        orvik.Model(str(tmp_path / "none.cof"), str(model_dir / "sm2geo_coeff"),
                    str(model_dir / "gsm2geo_coeff"))
    assert e.value.status == 38 and "none.cof" in str(e.value)
    assert isinstance(e.value, RuntimeError) and isinstance(e.value, orvik.Error)

    # A main file whose epoch lies outside 2000.0..2010.0, and a missing SM file.
    for name in ("sm2geo_coeff", "gsm2geo_coeff"):
        shutil.copy(model_dir / name, tmp_path / name)
    text = (model_dir / "orvik-3.1.cof").read_text().replace("Epoch:\n2005.0", "Epoch:\n2015.0")
    (tmp_path / "orvik-3.1.cof").write_text(text)
    with pytest.raises(orvik.LoadError) as e:
        orvik.Model.from_dir(str(tmp_path))
    assert e.value.status == 32 and "epoch" in str(e.value)
    (tmp_path / "orvik-3.1.cof").write_text((model_dir / "orvik-3.1.cof").read_text())
    (tmp_path / "sm2geo_coeff").unlink()
    with pytest.raises(orvik.LoadError) as e:
        orvik.Model.from_dir(str(tmp_path))
    assert e.value.status == 21
    assert orvik.Model.from_dir(str(model_dir)).degree == 13  # the process is still alive


def test_illegal_command_and_messages(model):
    seen = []
    orvik.set_message_sink(seen.append)
    try:
        before = model.controls
        with pytest.raises(orvik.CommandError) as e:
            model.command("DEGREE ONE")
        assert e.value.status == -1 and "DEGREE ONE" in str(e.value)
        assert model.controls == before
        model.set_degree_range(0, 500)  # clamped, with notes
        assert model.degree_range == (1, 13)
    finally:
        orvik.set_message_sink(None)
    text = "".join(seen)
    assert "DEGREE ONE" in text and len(seen) >= 2


@pytest.mark.parametrize("call", [
    lambda m: m.internal(np.zeros(3), np.zeros(4), 1.0, 0.0),
    lambda m: m.external(0.0, 7000.0, np.zeros((2, 3)), np.zeros((3, 2))),
    lambda m: m.total(0.0, 7000.0, 1.0, 0.0, np.zeros(5), np.zeros(6)),
])
def test_shapes_that_do_not_broadcast(model, call):
    with pytest.raises(ValueError, match="do not broadcast"):
        call(model)


def test_wrong_types(model):
    with pytest.raises(TypeError):
        model.internal("soon", 7000.0, 1.0, 0.0)
    with pytest.raises(TypeError):
        model.internal(0.0, None, 1.0, 0.0)
    with pytest.raises(TypeError):
        model.internal(0.0, 7000.0, 1.0)
    with pytest.raises(ValueError):
        orvik.elements(np.zeros((4, 2)))


def test_nan_passes_through(model, points):
    t, r, th, ph, est, ist, by = (a[:1000].copy() for a in points)
    for a, k in ((t, 5), (r, 17), (th, 99), (ph, 500)):
        a[k] = np.nan
    r[600] = np.inf
    bad = np.zeros(1000, bool)
    bad[[5, 17, 99, 500, 600]] = True
    for got in (model.internal(t, r, th, ph), model.external(t, r, th, ph, est, ist, by),
                model.total(t, r, th, ph, est, ist, by)):
        assert np.isnan(got[bad]).all() and np.isfinite(got[~bad]).all()
    assert bits_equal(model.total(t, r, th, ph, est, ist, by),
                      _testing.c_entries(model, "total", t, r, th, ph, est, ist, by))
    est[3] = np.nan  # a NaN driver reaches the external part only
    assert np.isnan(model.external(t[3], r[3], th[3], ph[3], est[3], 0, 0)).all()
    assert np.isfinite(model.internal(t[3], r[3], th[3], ph[3])).all()



def test_positions_outside_the_domain_give_nan(model):
    """A radius of 0 or below, a colatitude outside 0..pi and a geodetic height at or
    below the Earth's centre give NaN, as a NaN input does; the ends of the domain are
    inside (the C entries keep evaluating what they are given)."""
    r = np.array([-6371.2, 0.0, -0.0, 6371.2, 6371.2, 6371.2, 6371.2, 6371.2, 1.0])
    th = np.array([1.0, 1.0, 1.0, -0.1, np.pi + 1e-9, 4.0, 0.0, np.pi, 1.0])
    bad = np.arange(len(r)) < 6
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", orvik.RangeWarning)  # r = 1 km: inside the core
        for call, drivers in ((model.internal, ()), (model.external, (-10, 2, 1)),
                              (model.total, (-10, 2, 1))):
            got = call(2000.0, r, th, 0.5, *drivers)
            assert np.isnan(got[bad]).all() and np.isfinite(got[~bad]).all()
            for k in range(len(r)):  # point by point the same
                assert bits_equal(call(2000.0, r[k], th[k], 0.5, *drivers), got[k])
        # Heights that reach the centre along the vertical: -6378.137 km on the
        # equator, below -b = -6356.752 km at a pole.
        lat, h = np.array([10.0, 0.0, 90.0, -90.0]), np.array([-7000.0, -6378.137, -6357.0, -6356.7])
        g = orvik.geocentric_from_geodetic(lat, 20.0, h)
        assert all(np.isnan(a[:3]).all() and np.isfinite(a[3]) for a in g)
        for got in (model.internal_geodetic(2000.0, lat, 20.0, h),
                    model.total_geodetic(2000.0, lat, 20.0, h, -10, 2, 1)):
            assert np.isnan(got[:3]).all() and np.isfinite(got[3]).all()


# ---- Time and position helpers ----------------------------------------------------------


def test_time_helpers(model):
    texts = ["2000-01-01T00:00:00", "2005-06-30T12:00:00", "1999-12-31T23:59:59",
             "2012-02-29T06:07:08", "2024-12-31T23:59:59"]
    stamps = np.array(texts, dtype="datetime64[s]")
    want = np.array([orvik.day_from_iso(s + "Z") for s in texts])
    for unit in ("s", "ms", "us", "ns"):
        assert bits_equal(orvik.day_from_datetime64(stamps.astype(f"datetime64[{unit}]")), want)
    assert orvik.day_from_datetime64(np.datetime64("2005-01-01")) == 1827.0
    assert np.isnan(orvik.day_from_datetime64(np.array(["NaT"], dtype="datetime64[s]"))).all()
    assert orvik.day_from_decimal_year(2005.0) == 1826.25
    assert orvik.decimal_year_from_day(1826.25) == 2005.0
    assert orvik.iso_from_day(orvik.day_from_iso("2005-06-30T12:00Z")) == "2005-06-30T12:00:00Z"
    with pytest.raises(ValueError):
        orvik.day_from_iso("30.06.2005")
    # datetime64 times go straight into the evaluation.
    assert bits_equal(model.internal(stamps, 6371.2, 1.0, 0.5),
                      model.internal(want, 6371.2, 1.0, 0.5))


def test_geodetic_helpers(model):
    lat = np.array([-90.0, -45.0, 0.0, 30.0, 52.07, 90.0])
    lon = np.array([0.0, 200.0, -179.0, 10.0, 12.68, 45.0])
    h = np.array([0.0, 1.0, 400.0, -0.5, 0.078, 10.0])
    r, th, ph, c, s = orvik.geocentric_from_geodetic(lat, lon, h)
    # Equator and poles have psi = 0; the radius there follows from the ellipsoid.
    assert th[2] == np.pi / 2 and s[2] == 0.0 and r[2] == pytest.approx(orvik.WGS84_A + 400.0)
    b = orvik.WGS84_A * (1 - orvik.WGS84_F)
    assert r[0] == pytest.approx(b) and r[5] == pytest.approx(b + 10.0)
    back = orvik.geodetic_from_geocentric(r, th, ph)
    np.testing.assert_allclose(back[0], lat, atol=1e-9)
    np.testing.assert_allclose(back[2], h, atol=1e-9)
    np.testing.assert_allclose(np.cos(np.radians(back[1] - lon)), 1.0, atol=1e-12)

    t = 2000.0
    geoc = model.internal(t, r, th, ph)
    geod = model.internal_geodetic(t, lat, lon, h)
    assert bits_equal(geod, orvik.to_geodetic_frame(geoc, c, s))
    np.testing.assert_allclose(geod[:, 0], geoc[:, 0] * c + geoc[:, 2] * s, rtol=0, atol=1e-9)
    np.testing.assert_allclose(orvik.to_geocentric_frame(geod, c, s), geoc, rtol=0, atol=1e-8)
    # The rotation keeps the intensity; the elements follow their definitions.
    e = orvik.elements(geod)  # named, in the command line's order F, H, D, I
    assert isinstance(e, orvik.Elements) and e._fields == ("f", "h", "d", "i")
    assert all(a.shape == (6,) for a in e)
    np.testing.assert_allclose(e.f, np.linalg.norm(geod[:, :3], axis=1), rtol=1e-14)
    np.testing.assert_allclose(e.h, np.hypot(geod[:, 0], geod[:, 1]), rtol=1e-14)
    np.testing.assert_allclose(e.d, np.degrees(np.arctan2(geod[:, 1], geod[:, 0])), atol=1e-12)
    np.testing.assert_allclose(e.i, np.degrees(np.arctan2(geod[:, 2], e.h)), atol=1e-12)
    f0, h0, d0, i0 = orvik.elements(geod[0])
    assert f0.shape == () and (f0, h0, d0, i0) == (e.f[0], e.h[0], e.d[0], e.i[0])
    assert bits_equal(model.total_geodetic(t, lat, lon, h, -10, 2, 1),
                      orvik.to_geodetic_frame(model.total(t, r, th, ph, -10, 2, 1), c, s))
    assert model.external_geodetic(t, lat, lon).shape == (6, 3)


# ---- Threads and the GIL -----------------------------------------------------------------


def test_gil_released_during_evaluation(model):
    """A Python thread keeps running while another one is inside a large
    single-threaded evaluation."""
    t, r, th, ph, est, ist, by = (np.tile(a, 40) for a in random_points(5000))
    window = {}
    ticks = []

    def evaluate():
        window["start"] = time.perf_counter()
        model.total(t, r, th, ph, est, ist, by, threads=1)
        window["end"] = time.perf_counter()

    worker = threading.Thread(target=evaluate)
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    inside = [x for x in ticks if window["start"] < x < window["end"]]
    span = window["end"] - window["start"]
    # With the GIL held, this thread could not run at all inside the window.
    assert len(inside) >= 10, (len(inside), span)
    gaps = np.diff([window["start"]] + inside + [window["end"]])
    assert gaps.max() < 0.5 * span, (gaps.max(), span)


def test_threads_evaluating_together(model, points):
    t, r, th, ph, est, ist, by = points
    want = model.total(t, r, th, ph, est, ist, by, threads=1)
    results = [None] * 4

    def run(k):
        results[k] = model.total(t, r, th, ph, est, ist, by, threads=2)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for th_ in threads:
        th_.start()
    for th_ in threads:
        th_.join()
    assert all(bits_equal(res, want) for res in results)


def test_command_waits_for_running_evaluations(model):
    """A command from another thread never changes a batch half-way: the
    result is all before or all after it."""
    t, r, th, ph = (np.tile(a, 20) for a in random_points(5000)[:4])
    before = model.internal(t, r, th, ph)
    other = model.copy()
    other.command("DEGREE 1 3")
    after = other.internal(t, r, th, ph)
    got = {}
    worker = threading.Thread(target=lambda: got.update(b=model.internal(t, r, th, ph, threads=1)))
    worker.start()
    time.sleep(0.01)
    model.command("DEGREE 1 3")
    worker.join()
    assert bits_equal(got["b"], before) or bits_equal(got["b"], after)
    assert bits_equal(model.internal(t, r, th, ph), after)
