"""Documented ranges (one warning per call, strict=True raises) and the exact
command names."""

import warnings

import numpy as np
import pytest

import orvik


def test_points_outside_warn_once_with_a_count(model):
    lo, hi = model.valid_time_range
    assert (lo, hi) == (model.epoch_day - 36525.0, model.epoch_day + 36525.0)
    t = np.array([0.0, hi + 1.0, 0.0, 0.0, lo - 1.0, lo, hi])
    r = np.array([6371.2, 6371.2, 3000.0, 2e5, 1e6, orvik.MIN_VALID_RADIUS,
                  orvik.MAX_VALID_RADIUS])
    bits = model.validity(t, r)
    assert bits.tolist() == [0, orvik.TIME_OUTSIDE, orvik.RADIUS_INSIDE_CORE,
                             orvik.RADIUS_BEYOND, orvik.TIME_OUTSIDE | orvik.RADIUS_BEYOND, 0, 0]
    assert model.validity(np.nan, np.nan) == 0
    for call in (lambda **k: model.internal(t, r, 1.0, 0.5, **k),
                 lambda **k: model.external(t, r, 1.0, 0.5, -10, 2, 1, **k),
                 lambda **k: model.total(t, r, 1.0, 0.5, **k)):
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            got = call()
        assert [w.category for w in seen] == [orvik.RangeWarning]
        text = str(seen[0].message)
        assert "4 of 7 points" in text and "2 with a time outside" in text
        assert "1 with a radius below 3480 km" in text and "2 with a radius above" in text
        # Evaluated all the same, to the bit as a call without the check.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert np.array_equal(got, call(), equal_nan=True)
        with pytest.raises(orvik.RangeError, match="4 of 7 points"):
            call(strict=True)
        assert issubclass(orvik.RangeError, ValueError)


def test_inside_points_give_no_warning(model, points):
    t, r, th, ph, est, ist, by = points
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        # The times are days (0..15 years): given as day=, they are not
        # taken for decimal years (see test_time_keywords.py).
        model.total(r, th, ph, est, ist, by, day=t, strict=True)
        model.internal(np.nan, np.nan, 1.0, 0.0, strict=True)


def test_height_in_metres_by_mistake(model):
    with pytest.warns(orvik.RangeWarning, match="1 of 1 points .*above 100000 km"):
        model.internal_geodetic("2005-01-01", 52.0, 13.0, 400_000.0)
    with pytest.raises(orvik.RangeError):
        model.total_geodetic("2005-01-01", 52.0, 13.0, 400_000.0, strict=True)
    with pytest.raises(orvik.RangeError, match="time outside"):
        model.internal_geodetic("2500-01-01", 52.0, 13.0, 0.4, strict=True)


@pytest.mark.parametrize("command", ["NO EST_FAC ", "NO SM_IND", "NO IMFBY_IND", "NO SMOOTH",
                                     "RESET GSM_IMFBY_IND", "VERBOSE ONE", "DEGREE 1 5 x"])
def test_only_documented_commands(model, command):
    before = model.controls
    with pytest.raises(orvik.CommandError, match="NO GSM_IND") as e:
        model.command(command)
    assert e.value.status == -1 and command in str(e.value)
    assert model.controls == before


def test_documented_commands_still_work(model):
    for command, slot in (("NO EST_FAC", 12), ("NO GSM_IMFBY_IND", 11), ("NO_SM", 4)):
        assert model.command(command) == 0 and model.controls[slot] == 0
    assert model.command("RESET IMFBY_IND") == 1 and model.controls[11] == 1
    assert model.command("DEGREE 2,5") == 0 and model.degree_range == (2, 5)
