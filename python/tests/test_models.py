"""Imported models in Python: the bundled IGRF-14 and WMM2025 by name and by
file (format told by content), the secular variation against central
differences of the field in time, range warnings of imported models, and
the errors of files that cannot be imported."""

import filecmp
import os
import pathlib
import shutil
import warnings

import numpy as np
import pytest

import orvik
from conftest import SOURCE_DIR

DATA = SOURCE_DIR / "data"
PACKAGE_DATA = pathlib.Path(os.path.dirname(os.path.abspath(orvik.__file__))) / "data"


@pytest.fixture(scope="module", params=["igrf14", "wmm2025", "example"])
def named(request):
    return orvik.Model.named(request.param)


def test_named_and_files_agree():
    igrf = orvik.Model.named("igrf14")
    wmm = orvik.Model.named("WMM2025")
    assert igrf.imported and wmm.imported
    assert len(igrf.interval_epochs) == 26 and wmm.name == "WMM-2025"
    assert igrf.valid_time_range == (orvik.day_from_decimal_year(1900.0),
                                     orvik.day_from_decimal_year(2030.0))
    t = orvik.day_from_iso("2026-12-21")
    args = (t, 6371.2 + np.arange(3) * 100.0, np.array([0.3, 1.2, 2.9]), 1.0)
    for model, path, loader in [(igrf, DATA / "IGRF14.shc", orvik.Model.from_shc),
                                (wmm, DATA / "WMM2025.COF", orvik.Model.from_cof)]:
        np.testing.assert_array_equal(loader(path).internal(*args), model.internal(*args))
        np.testing.assert_array_equal(orvik.Model.load(str(path)).internal(*args),
                                      model.internal(*args))
    assert not orvik.Model.named("example").imported


def test_format_by_content(tmp_path):
    shutil.copy(DATA / "WMM2025.COF", tmp_path / "model.shc")
    m = orvik.Model.load(tmp_path / "model.shc")
    assert m.name == "WMM-2025" and m.degree == 12


def test_public_names():
    # `from orvik import *` gives every documented entry, and every name
    # listed exists.
    namespace = {}
    exec("from orvik import *", namespace)
    for name in ("data_search_path", "find_model_file", "model_files", "Model", "GridResult"):
        assert name in namespace
    assert all(hasattr(orvik, name) for name in orvik.__all__)


def test_data_search_path_environment(tmp_path, monkeypatch):
    shutil.copy(DATA / "WMM2025.COF", tmp_path / "mine.cof")
    monkeypatch.setenv("ORVIK_DATA_PATH", str(tmp_path))
    assert orvik.data_search_path()[0] == str(tmp_path)
    assert orvik.find_model_file("MINE") == str(tmp_path / "mine.cof")
    assert orvik.Model.named("mine").name == "WMM-2025"


def test_package_data_after_environment(tmp_path, monkeypatch):
    """The package carries the bundled models and their terms in orvik/data
    (the layout of the install data directory) and searches them after
    ORVIK_DATA_PATH, before the install data directory: an installed package
    finds them without the source tree."""
    copies = {"IGRF14.shc": DATA / "IGRF14.shc", "WMM2025.COF": DATA / "WMM2025.COF",
              "README.md": DATA / "README.md"}
    copies.update({f"example/{f}": SOURCE_DIR / "D" / f
                   for f in (orvik.MAIN_FILE, orvik.SM_FILE, orvik.GSM_FILE)})
    held = sorted(str(p.relative_to(PACKAGE_DATA)) for p in PACKAGE_DATA.rglob("*") if p.is_file())
    assert held == sorted(copies)
    for name, source in copies.items():
        assert filecmp.cmp(PACKAGE_DATA / name, source, shallow=False), name
    monkeypatch.delenv("ORVIK_DATA_PATH", raising=False)
    assert orvik.data_search_path()[0] == str(PACKAGE_DATA)
    for name, found in [("igrf14", "IGRF14.shc"), ("WMM2025", "WMM2025.COF"),
                        ("example", "example")]:
        assert orvik.find_model_file(name) == str(PACKAGE_DATA / found)
    assert orvik.Model.named("igrf14").imported and not orvik.Model.named("example").imported
    monkeypatch.setenv("ORVIK_DATA_PATH", str(tmp_path))
    assert orvik.data_search_path()[:2] == [str(tmp_path), str(PACKAGE_DATA)]


@pytest.mark.parametrize("geodetic", [False, True])
def test_rates_are_central_differences(named, geodetic):
    rng = np.random.default_rng(4)
    n = 50
    lo, hi = {"WMM-2025": (2025.2, 2029.8)}.get(named.name, (1901.0, 2029.0))
    if not named.imported:
        lo, hi = 2001.0, 2009.0
    t = orvik.day_from_decimal_year(rng.uniform(lo, hi, n))
    if geodetic:
        pos = (rng.uniform(-89.9, 89.9, n), rng.uniform(-180, 180, n), rng.uniform(0, 500, n))
        field = named.internal_geodetic
        rates = named.secular_variation_geodetic(t, *pos)
    else:
        pos = (rng.uniform(6371.2, 8000, n), rng.uniform(0.01, 3.13, n), rng.uniform(-3, 3, n))
        field = named.internal
        rates = named.secular_variation(t, *pos)
    h = 0.5  # days
    a, b = field(t + h, *pos), field(t - h, *pos)
    ea, eb = np.stack(orvik.elements(a), -1), np.stack(orvik.elements(b), -1)
    s = 365.25 / (2 * h)
    fd = np.concatenate([(a[..., :3] - b[..., :3]) * s, (ea - eb) * s], axis=-1)
    scale = np.linalg.norm(rates[..., :3], axis=-1)
    e = np.stack(orvik.elements(field(t, *pos)), -1)
    tol = np.stack([scale] * 5 + [scale / e[:, 1], scale / e[:, 0]], -1) * 1e-6
    tol[:, 5:] /= np.pi / 180
    assert np.all(np.abs(rates - fd) <= tol + 1e-9), np.max(np.abs(rates - fd) / (tol + 1e-9))


def test_rates_match_the_api_order(named):
    t = orvik.day_from_decimal_year(2027.0 if named.imported else 2005.0)
    r = named.secular_variation(t, 6371.2, 1.0, 2.0)
    b = named.internal(t, 6371.2, 1.0, 2.0)
    dh = (b[0] * r[0] + b[1] * r[1]) / np.hypot(b[0], b[1])
    assert r[4] == pytest.approx(dh, rel=1e-12)
    assert r.shape == (7,)
    assert np.all(np.isnan(named.secular_variation(np.nan, 6371.2, 1.0, 2.0)))


def test_imported_ranges_warn_and_strict():
    wmm = orvik.Model.named("wmm2025")
    t = orvik.day_from_decimal_year(np.array([2026.0, 2031.0, 2032.0]))
    with pytest.warns(orvik.RangeWarning, match="2 of 3 points"):
        wmm.internal(t, 6371.2, 1.0, 1.0)
    with pytest.warns(orvik.RangeWarning, match="2025.00..2030.00"):
        wmm.secular_variation(t, 6371.2, 1.0, 1.0)
    with pytest.raises(orvik.RangeError):
        wmm.secular_variation_geodetic(t, 50.0, 10.0, 0.0, strict=True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        wmm.internal(t[0], 6371.2, 1.0, 1.0)


def test_import_errors(tmp_path):
    bad = tmp_path / "bad.shc"
    bad.write_text("1 2 2 3 1 2000.0 2005.0\n")
    with pytest.raises(orvik.LoadError, match=r"bad.shc:1: spline order 3 with N = 2 epochs") as e:
        orvik.Model.from_shc(bad)
    assert e.value.status == 40
    with pytest.raises(orvik.LoadError) as e:
        orvik.Model.named("no-such-model")
    assert e.value.status == 38 and "no-such-model" in str(e.value)
    big = tmp_path / "big.cof"
    lines = ["2025.0 BIG 01/01/2025"]
    lines += [f"{n} {m} 1.0 {0.5 if m else 0} 0 0" for n in range(1, 122) for m in range(n + 1)]
    big.write_text("\n".join(lines + ["9" * 48]) + "\n")
    with pytest.raises(orvik.LoadError, match="ask for max_degree 120"):
        orvik.Model.from_cof(big)
    assert orvik.Model.from_cof(big, max_degree=120).degree == 120
    with pytest.raises(TypeError):
        orvik.Model.from_cof(big, 120)  # max_degree is keyword-only


def test_spline_model_of_order_three(tmp_path):
    # A quadratic spline for g10 (breaks 2000, 2001, 2002, B-spline
    # coefficients -29600, -29580, -29550, -29540) given by its values at five
    # epochs, with CR line endings; -x on the equator at longitude 0 on the
    # reference sphere is g10, -dx its rate.
    shc = tmp_path / "quadratic.shc"
    shc.write_bytes(b"# quadratic\r1 1 5 3 2\r 2000.0 2000.5 2001.0 2001.5 2002.0\r"
                    b"1 0 -29600.0 -29581.25 -29565.0 -29551.25 -29540.0\r"
                    b"1 1 0 0 0 0 0\r1 -1 0 0 0 0 0\r")
    m = orvik.Model.from_shc(shc)
    assert m.valid_time_range == (0.0, 730.5)
    for year, g10, rate in [(2000.25, -29590.3125, 37.5), (2001.0, -29565.0, 30.0),
                            (2002.0, -29540.0, 20.0)]:
        t = (year - 2000.0) * 365.25
        assert -m.internal(t, 6371.2, np.pi / 2, 0.0)[0] == pytest.approx(g10, abs=1e-9)
        assert -m.secular_variation(t, 6371.2, np.pi / 2, 0.0)[0] == pytest.approx(rate, abs=1e-9)
