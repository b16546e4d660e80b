"""What the bindings say about their inputs and models: heights declared in
metres or feet (and undeclared heights that look like metres), latitudes
outside -90..90, a model without an external part, max_degree of a
three-file model, grid sizes that overflow, and orvik.dask with every kind of
model that Model.load takes."""

import warnings

import numpy as np
import pytest

import orvik
from conftest import MODEL_DIR, SOURCE_DIR, no_warnings

BOU = (40.137, -105.237)  # degrees
DATE = "2026-12-21"





# ---- Heights -----------------------------------------------------------------------

def test_height_in_metres_declared_gives_the_field_at_the_station(wmm):
    # 1682 m at Boulder: F about 51118 nT; read as km it is the field 1682 km up.
    f_m = no_warnings(lambda: wmm.internal_geodetic(DATE, *BOU, 1682.0, height_unit="m"))
    assert abs(f_m[3] - 51118.0) < 2.0
    assert np.array_equal(f_m, wmm.internal_geodetic(DATE, *BOU, 1682.0 / 1000.0))
    f_ft = no_warnings(lambda: wmm.internal_geodetic(DATE, *BOU, 5518.37, height_unit="ft"))
    assert np.array_equal(f_ft, wmm.internal_geodetic(DATE, *BOU, 5518.37 * 0.3048 / 1000.0))
    assert abs(f_ft[3] - f_m[3]) < 0.01
    with pytest.warns(orvik.RangeWarning, match=r"1 of 1 heights are above 100 km \(the first: "
                      r"1682\) and are read as km.*height_unit='m'"):
        f_km = wmm.internal_geodetic(DATE, *BOU, 1682.0)
    assert f_km[3] < 30000.0  # the field 1682 km up


# (member, arguments after the time and height, keywords) on the example model.
GEODETIC = [
    ("internal_geodetic", (), {}),
    ("external_geodetic", (-20.0, 3.0, 1.5), {}),
    ("total_geodetic", (-20.0, 3.0, 1.5), {}),
    ("secular_variation_geodetic", (), {}),
]


@pytest.mark.parametrize("name,drivers,kw", GEODETIC, ids=[g[0] for g in GEODETIC])
def test_every_geodetic_member_takes_height_unit(example, name, drivers, kw):
    member = getattr(example, name)
    h_m = np.array([0.0, 250.0, 1682.0, 400_000.0])
    want = member(DATE, 52.0, 13.0, h_m / 1000.0, *drivers, height_unit="km")
    got = no_warnings(lambda: member(DATE, 52.0, 13.0, h_m, *drivers, height_unit="m"))
    assert np.array_equal(got, want)
    named = dict(zip(("est", "ist", "imf_by"), drivers))
    assert np.array_equal(member(DATE, 52.0, 13.0, height=h_m, height_unit="m", **named), want)
    # Undeclared: one warning with the count; strict=True refuses; 'km' silences.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        member(DATE, 52.0, 13.0, h_m, *drivers)
    texts = [str(w.message) for w in seen if w.category is orvik.RangeWarning]
    assert sum("3 of 4 heights are above 100 km (the first: 250)" in t for t in texts) == 1
    with pytest.raises(orvik.RangeError, match="heights are above 100 km"):
        member(DATE, 52.0, 13.0, h_m, *drivers, strict=True)
    no_warnings(lambda: member(DATE, 52.0, 13.0, [0.4, 99.0, 100.0], *drivers))
    no_warnings(lambda: member(DATE, 52.0, 13.0, [250.0, 400.0], *drivers, height_unit="km"))
    with pytest.raises(ValueError, match="height_unit must be 'km', 'm' or 'ft'"):
        member(DATE, 52.0, 13.0, 0.0, *drivers, height_unit="metres")
    assert "height_unit" in member.__doc__


def test_grid_takes_height_unit(example):
    g = dict(latitude=[10.0, 20.0], longitude=[0.0, 5.0], t=DATE, dataset=False)
    want = example.grid(height=[0.0, 1.682], **g)
    got = no_warnings(lambda: example.grid(height=[0.0, 1682.0], height_unit="m", **g))
    assert np.array_equal(got.x, want.x) and np.array_equal(got.z, want.z)
    with pytest.warns(orvik.RangeWarning, match="heights are above 100 km"):
        example.grid(height=1682.0, **g)


# ---- Latitudes ----------------------------------------------------------------------

def test_latitude_outside_90_gives_nan_with_one_warning(example):
    lat = np.array([95.0, 52.0, -120.0, 90.0, -90.0])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        b = example.internal_geodetic(DATE, lat, 13.0, 0.0)
    assert [w.category for w in seen] == [orvik.RangeWarning]
    text = str(seen[0].message)
    assert "2 of 5 points have a latitude outside -90..90 degrees (the first: 95)" in text
    assert "they give NaN" in text and "swapped" in text  # longitude 13 would fit a latitude
    assert np.isnan(b[[0, 2]]).all() and np.isfinite(b[[1, 3, 4]]).all()
    with pytest.warns(orvik.RangeWarning) as seen:
        example.total_geodetic(DATE, 95.0, 120.0, 0.0)
    assert "swapped" not in str(seen[0].message)  # 120 is no latitude either
    with pytest.raises(orvik.RangeError, match="latitude outside -90..90"):
        example.internal_geodetic(DATE, lat, 13.0, 0.0, strict=True)
    with pytest.warns(orvik.RangeWarning, match="3 of 3 points have a latitude outside"):
        example.secular_variation_geodetic(DATE, 91.0, [1.0, 2.0, 3.0], 0.0)
    with pytest.warns(orvik.RangeWarning, match="latitude outside -90..90"):
        example.grid([0.0, 100.0], [0.0], t=DATE, dataset=False)
    no_warnings(lambda: example.internal_geodetic(DATE, [-90.0, 90.0, np.nan], 13.0, 0.0))


# ---- A model without an external part ---------------------------------------------------

@pytest.mark.parametrize("name", ["igrf14", "wmm2025"])
def test_a_model_without_an_external_part_says_so(name):
    m = orvik.Model.named(name)
    assert not m.has_external and m.imported
    for call in (lambda: m.external(DATE, 6400.0, 1.0, 2.0, -50.0),
                 lambda: m.external_geodetic(DATE, 52.0, 13.0, 0.0),
                 lambda: m.grid([0.0], [0.0], t=DATE, source="external", dataset=False)):
        with pytest.raises(ValueError, match="has no external part"):
            call()
    with pytest.warns(orvik.ExternalPartWarning, match="total\\(\\) is its internal field"):
        tot = m.total(DATE, 6400.0, 1.0, 2.0, -50.0, 0.0, 2.0)
    assert np.array_equal(tot, m.internal(DATE, 6400.0, 1.0, 2.0))
    with pytest.warns(orvik.ExternalPartWarning):
        m.total_geodetic(DATE, 52.0, 13.0, 0.0, est=[0.0, -10.0])
    with pytest.warns(orvik.ExternalPartWarning):
        m.grid([0.0], [0.0], t=DATE, est=-30.0, dataset=False)
    # Part switches change nothing, and say so; DEGREE acts on the internal field.
    c = m.copy()
    with pytest.warns(orvik.ExternalPartWarning, match="changes nothing"):
        c.set_part("gsm", False)
    with pytest.warns(orvik.ExternalPartWarning, match="changes nothing"):
        c.command("NO GSM_IND")
    with pytest.warns(orvik.ExternalPartWarning, match="changes nothing"):
        c.command(action="RESET EST")
    no_warnings(lambda: c.command("DEGREE 1 5"))
    # Without drivers (or all 0) nothing is said: the total field is asked for.
    no_warnings(lambda: m.total(DATE, 6400.0, 1.0, 2.0))
    no_warnings(lambda: m.total_geodetic(DATE, 52.0, 13.0, 0.0, 0.0, 0.0, 0.0))


def test_a_three_file_model_has_an_external_part(example):
    assert example.has_external
    no_warnings(lambda: example.external(DATE, 6400.0, 1.0, 2.0, -50.0))
    c = example.copy()
    no_warnings(lambda: (c.set_part("gsm", False), c.command("NO GSM_IND")))


# ---- max_degree of a three-file model ---------------------------------------------------

def test_max_degree_applies_to_a_three_file_model(example):
    t, lat, lon = DATE, np.linspace(-80, 80, 7), np.linspace(-170, 170, 7)
    ranged = example.copy()
    ranged.set_degree_range(1, 3)
    for m in (orvik.Model.named("example", max_degree=3),
              orvik.Model.load(str(MODEL_DIR), max_degree=3)):
        assert m.degree == 3 and m.degree_range == (1, 3)
        for source in ("internal", "total"):
            a = getattr(m, source + "_geodetic")(t, lat, lon, 0.0)
            assert np.array_equal(a, getattr(ranged, source + "_geodetic")(t, lat, lon, 0.0))
    assert orvik.Model.named("example", max_degree=0).degree == 13
    with pytest.raises(orvik.LoadError, match="max_degree 121 outside 0..120"):
        orvik.Model.named("example", max_degree=121)


# ---- Grid sizes ---------------------------------------------------------------------------

def test_grid_whose_size_overflows_raises_value_error(example):
    lat = np.zeros(1 << 22)
    lon = np.zeros(1 << 21)
    with pytest.raises(ValueError, match="exceed the size range"):
        example.grid(lat, lon, height=np.zeros(1 << 21), t=DATE, height_unit="km",
                     dataset=False)


# ---- orvik.dask with every kind of model ---------------------------------------------------

@pytest.mark.parametrize("model_form", ["igrf14", "wmm2025",
                                        str(SOURCE_DIR / "data" / "IGRF14.shc"),
                                        str(SOURCE_DIR / "data" / "WMM2025.COF"), str(MODEL_DIR),
                                        "example"])
def test_dask_takes_what_model_load_takes(model_form):
    da = pytest.importorskip("dask.array")
    import orvik.dask

    rng = np.random.default_rng(4)
    n = 64
    t = np.full(n, orvik.day_from_decimal_year(2026.5))
    pts = np.stack([t, rng.uniform(6371.2, 8000.0, n), rng.uniform(0, np.pi, n),
                    rng.uniform(-np.pi, np.pi, n)], axis=1)
    m = orvik.Model.load(model_form)
    orvik.dask.clear_cache()
    for source in ("internal", "total"):
        lazy = orvik.dask.evaluate(model_form, da.from_array(pts, chunks=(16, 4)), source=source)
        got = no_warnings(lambda: lazy.compute(scheduler="synchronous"))
        want = getattr(m, source)(*pts.T[1:], day=pts[:, 0])
        assert np.array_equal(got, want), (model_form, source)
    cut = orvik.dask.evaluate(model_form, da.from_array(pts, chunks=(16, 4)), source="internal",
                              max_degree=2).compute(scheduler="synchronous")
    assert np.array_equal(cut, orvik.Model.load(model_form, max_degree=2).internal(*pts.T[1:],
                                                                             day=pts[:, 0]))


def test_geocentric_from_geodetic_warns_for_latitudes_outside_90():
    with pytest.warns(orvik.RangeWarning, match="1 of 2 points have a latitude outside .*swapped"):
        r, theta, phi, c, s = orvik.geocentric_from_geodetic([95.0, 45.0], 10.0, 0.0)
    assert np.isnan(r[0]) and np.isfinite(r[1])
    no_warnings(lambda: orvik.geocentric_from_geodetic(90.0, 10.0))


def test_a_radius_in_metres_is_named_as_a_likely_cause(example):
    with pytest.warns(orvik.RangeWarning, match=r"radius above 100000 km \(radii and heights "
                      r"are km: metres\?\)"):
        example.internal(DATE, 6_371_200.0, 1.0, 2.0)
    # A grid of radii (which has no range check of its own) says the same.
    g = dict(latitude=[10.0], longitude=[0.0], t=DATE, dataset=False)
    with pytest.warns(orvik.RangeWarning, match=r"1 of 2 radii lie above 100000 km \(radii are "
                      r"km: metres\?\)"):
        example.grid(radius=[7000.0, 6_371_200.0], **g)
    with pytest.raises(orvik.RangeError, match="radii lie above"):
        example.grid(radius=6_371_200.0, strict=True, **g)
    no_warnings(lambda: example.grid(radius=[7000.0, 100000.0], **g))
