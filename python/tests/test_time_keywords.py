"""The time of every evaluation member as year= (decimal years) or day=
(days), and the warning for a bare number between 1000 and 3000 read as days
(almost always a year)."""

import numpy as np
import pytest

import orvik
from conftest import no_warnings

NGK = (52.07, 12.68, 0.078)  # latitude, longitude (degrees), height (km)





def test_a_decimal_year_given_as_the_time_is_read_as_days_with_a_warning(igrf):
    with pytest.warns(orvik.TimeWarning, match=r"1 of 1 times are bare numbers between 1000 and "
                      r"3000 .*2026\.97 days is 2005-07-19.*year="):
        wrong = igrf.internal_geodetic(2026.97, *NGK)
    assert issubclass(orvik.TimeWarning, orvik.RangeWarning)
    # The numeric day form keeps working: the same bits as day= (no warning).
    assert np.array_equal(wrong, no_warnings(lambda: igrf.internal_geodetic(*NGK, day=2026.97)))
    # The year meant: Y near 1648 nT, not the 630 nT of day 2026.97.
    right = no_warnings(lambda: igrf.internal_geodetic(*NGK, year=2026.97))
    assert abs(right[1] - 1648.0) < 1.0 and abs(wrong[1] - 630.2) < 1.0
    assert np.array_equal(right, igrf.internal_geodetic(orvik.day_from_decimal_year(2026.97),
                                                        *NGK))


def test_the_warning_counts_the_bare_numbers_and_spares_other_times(igrf):
    with pytest.warns(orvik.TimeWarning, match="2 of 5 times .*the first: 1000"):
        igrf.internal(np.array([999.99, 1000.0, 3000.0, 3000.01, -2026.0]), 6400.0, 1.0, 2.0)
    for t in (999.99, 3000.01, 0.0, np.nan, "2026-12-21", np.datetime64("2026-12-21"),
              [np.datetime64("2005-07-19")], np.array([8000.0, 9000.0])):
        no_warnings(lambda: igrf.internal(t, 6400.0, 1.0, 2.0))
    no_warnings(lambda: igrf.internal(6400.0, 1.0, 2.0, day=[1000.0, 2026.97]))


# Every member: (name, arguments after the time, keywords), on the example
# model (all three sources) at day 1500 (in 2004).
MEMBERS = [
    ("internal", (6400.0, 1.0, 2.0), {}),
    ("external", (6400.0, 1.0, 2.0, -20.0, 3.0, 1.5), {}),
    ("total", (6400.0, 1.0, 2.0, -20.0, 3.0, 1.5), {}),
    ("internal_geodetic", NGK, {}),
    ("external_geodetic", NGK + (-20.0, 3.0, 1.5), {}),
    ("total_geodetic", NGK + (-20.0, 3.0, 1.5), {"threads": 1}),
    ("secular_variation", (6400.0, 1.0, 2.0), {}),
    ("secular_variation_geodetic", NGK, {"strict": True}),
]


@pytest.mark.parametrize("name,args,kw", MEMBERS, ids=[m[0] for m in MEMBERS])
def test_every_member_takes_year_and_day(example, name, args, kw):
    member = getattr(example, name)
    day = 1500.0
    year = orvik.decimal_year_from_day(day)
    with pytest.warns(orvik.TimeWarning):
        want = member(day, *args, **kw)
    assert np.array_equal(no_warnings(lambda: member(*args, day=day, **kw)), want)
    # year= is the day of the decimal year (the same bits as day_from_decimal_year).
    assert np.array_equal(no_warnings(lambda: member(*args, year=year, **kw)),
                          member(*args, day=orvik.day_from_decimal_year(year), **kw))
    # Arrays broadcast as for t.
    got = no_warnings(lambda: member(*args, year=[2003.0, 2004.0, 2005.0], **kw))
    assert got.shape[0] == 3
    assert "year=" in member.__doc__ and "TimeWarning" in member.__doc__
    with pytest.raises(TypeError, match="give the time once"):
        member(*args, year=2004.0, day=day)
    with pytest.raises(TypeError, match="give the time once"):
        member(*args, year=2004.0, t=day)
    with pytest.raises(TypeError, match="needs the time"):
        member()
    for text in ("2004.5", "2004-06-30"):
        with pytest.raises(TypeError, match="year= takes decimal years"):
            member(*args, year=text, **kw)


def test_grid_takes_year_and_day(example):
    g = dict(latitude=[10.0, 20.0], longitude=[0.0, 5.0], height=0.0, dataset=False)
    with pytest.warns(orvik.TimeWarning):
        want = example.grid(t=1500.0, **g)
    got = no_warnings(lambda: example.grid(day=1500.0, **g))
    assert np.array_equal(got.x, want.x) and got.attrs["t"] == 1500.0
    y = no_warnings(lambda: example.grid(year=2004.5, **g))
    assert y.attrs["t"] == orvik.day_from_decimal_year(2004.5)
    with pytest.raises(TypeError, match="give the time once"):
        example.grid(t=1.0, year=2004.0, **g)


def test_validity_takes_year_and_day(igrf):
    lo, hi = igrf.valid_time_range
    assert no_warnings(lambda: igrf.validity(6371.2, year=[1899.0, 2026.97, 2031.0])).tolist() == \
        [orvik.TIME_OUTSIDE, 0, orvik.TIME_OUTSIDE]
    assert no_warnings(lambda: igrf.validity(6371.2, day=lo)) == 0
    with pytest.warns(orvik.TimeWarning):
        assert igrf.validity(2026.97, 6371.2) == 0  # day 2026.97, inside 1900..2030 too


def test_magnetic_coordinates_take_the_time_keywords_and_height_unit(igrf):
    day = orvik.day_from_decimal_year(2026.97)
    ref = no_warnings(lambda: orvik.magnetic_coordinates(igrf, day, *NGK, quantities=["cd", "qd"]))
    by_year = no_warnings(lambda: orvik.magnetic_coordinates(
        igrf, *NGK[:2], 78.0, year=2026.97, height_unit="m", quantities=["cd", "qd"]))
    assert ref.keys() == by_year.keys()
    for k in ref:
        assert np.array_equal(ref[k], by_year[k]), k
    with pytest.warns(orvik.TimeWarning, match="2026.97"):
        orvik.magnetic_coordinates(igrf, 2026.97, *NGK, quantities=["cd"])
    with pytest.raises(TypeError, match="year= or day=, not both"):
        orvik.magnetic_coordinates(igrf, *NGK, year=2026.97, day=day)
