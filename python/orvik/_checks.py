"""The keywords and checks every evaluation member of orvik.Model shares, on
top of the compiled members:

- the time as ``year=`` (decimal years) or ``day=`` (days from
  2000-01-01T00:00 UT) instead of the first argument; a bare number between
  1000 and 3000 as the first argument is read as days, with an
  orvik.TimeWarning (it is almost always a year);
- ``height_unit=`` ('km', 'm' or 'ft') on the geodetic members; undeclared
  heights above 100 km are read as km with an orvik.RangeWarning that says how
  to declare metres (strict=True: orvik.RangeError);
- latitudes outside -90..90 degrees give NaN with an orvik.RangeWarning
  (strict=True: orvik.RangeError), which names swapped columns when the
  longitude would fit;
- a model without an external part refuses external() and warns when
  total() is given drivers (they have no effect).
"""

import functools
import warnings

import numpy as np

from ._orvik import MAX_VALID_RADIUS, Model, RangeError, RangeWarning, iso_from_day
from ._time import day_from_decimal_year


class TimeWarning(RangeWarning):
    """A bare number between 1000 and 3000 was given as the time and read as
    days from 2000-01-01T00:00 UT (a decimal year goes in year=)."""


class ExternalPartWarning(UserWarning):
    """Drivers were given to a model without an external part: they have no
    effect, its total field is its internal field."""


# Bare numbers in this range are almost always decimal years.
_YEAR_LIKE = (1000.0, 3000.0)
# Undeclared heights above this (km) are probably metres.
_HEIGHT_KM_LIMIT = 100.0


def _numbers(x):
    """x as a float array when it is real numbers (no conversion otherwise:
    the compiled member refuses it with its own message), else None."""
    if x is None or isinstance(x, (str, bytes, np.str_, np.bytes_)):
        return None
    try:
        a = np.asarray(x)
    except Exception:  # noqa: BLE001  (the compiled member reports it)
        return None
    if a.dtype.kind in "iuf":
        return a.astype(np.float64, copy=False)
    if a.dtype.kind == "O" and a.size and not any(
            v is None or isinstance(v, (str, bytes, complex)) for v in a.flat):
        try:
            return a.astype(np.float64)
        except (TypeError, ValueError):
            return None
    return None


def _all_within(a, lo, hi):
    """Whether every value of a lies in lo..hi (False when one is NaN): two
    passes without a temporary array, the common case of the checks."""
    return bool(a.min() >= lo) and bool(a.max() <= hi)


def _warn(message, category, strict, stacklevel):
    if strict:
        raise RangeError(message + "; nothing evaluated (strict=True)")
    warnings.warn(message, category, stacklevel=stacklevel + 1)


def _day_of_year(year):
    """The day count of decimal years (year=), refusing what is not numbers."""
    a = _numbers(year)
    if a is None:
        raise TypeError(f"orvik: year= takes decimal years (real numbers), not "
                        f"{type(year).__name__}; dates go in the first argument")
    return day_from_decimal_year(a)


def _check_bare_days(t, stacklevel):
    a = _numbers(t)
    if a is None or a.size == 0:
        return
    lo, hi = _YEAR_LIKE
    if a.min() > hi or a.max() < lo:
        return
    inside = (a >= lo) & (a <= hi)
    k = int(np.count_nonzero(inside))
    if k == 0:
        return
    first = float(a.flat[int(np.argmax(inside.ravel()))])
    when = iso_from_day(first)[:10]
    warnings.warn(
        f"orvik: {k} of {a.size} times are bare numbers between 1000 and 3000 (the first: "
        f"{first:g}), read as days from 2000-01-01T00:00 UT ({first:g} days is {when}); a decimal "
        f"year goes in year=, days in day= (no warning)",
        TimeWarning, stacklevel=stacklevel + 1)


def _scaled_heights(h, unit, strict, stacklevel):
    """Heights in km: h converted from `unit`, or h itself ('km', None)."""
    if unit is None:
        a = _numbers(h)
        if a is not None and a.size and not _all_within(a, -np.inf, _HEIGHT_KM_LIMIT):
            above = a > _HEIGHT_KM_LIMIT
            k = int(np.count_nonzero(above))
            if k:
                first = float(a.flat[int(np.argmax(above.ravel()))])
                _warn(f"orvik: {k} of {a.size} heights are above 100 km (the first: {first:g}) "
                      f"and are read as km, the unit by default; heights in metres need "
                      f"height_unit='m' (feet: 'ft'), and height_unit='km' declares km (no "
                      f"warning)", RangeWarning, strict, stacklevel + 1)
        return h
    if unit not in ("km", "m", "ft"):
        raise ValueError(f"orvik: height_unit must be 'km', 'm' or 'ft', not {unit!r}")
    if unit == "km":
        return h
    a = _numbers(h)
    if a is None:
        return h  # the compiled member refuses it
    return a / 1000.0 if unit == "m" else a * 0.3048 / 1000.0


def _check_radii(r, strict, stacklevel):
    """Grid radii above the documented 100000 km: probably metres."""
    a = _numbers(r)
    if a is None or a.size == 0 or _all_within(a, -np.inf, MAX_VALID_RADIUS):
        return
    k = int(np.count_nonzero(a > MAX_VALID_RADIUS))
    if k:
        _warn(f"orvik: {k} of {a.size} radii lie above {MAX_VALID_RADIUS:g} km (radii are km: "
              f"metres?)", RangeWarning, strict, stacklevel + 1)


def _check_latitudes(lat, lon, strict, stacklevel):
    a = _numbers(lat)
    if a is None or a.size == 0 or _all_within(a, -90.0, 90.0):
        return
    outside = np.abs(a) > 90.0
    if not outside.any():
        return
    b = _numbers(lon)
    try:
        shape = np.broadcast_shapes(a.shape, b.shape) if b is not None else a.shape
    except ValueError:
        return  # the compiled member refuses the shapes
    out = np.broadcast_to(outside, shape)
    k = int(np.count_nonzero(out))
    j = int(np.argmax(out.ravel()))
    first = float(np.broadcast_to(a, shape).flat[j])
    hint = ""
    if b is not None:
        lon_first = float(np.broadcast_to(b, shape).flat[j])
        if abs(lon_first) <= 90.0:
            hint = (f"; its longitude {lon_first:g} would fit a latitude: are the latitude and "
                    f"longitude swapped?")
    _warn(f"orvik: {k} of {out.size} points have a latitude outside -90..90 degrees (the "
          f"first: {first:g}); they give NaN{hint}", RangeWarning, strict, stacklevel + 1)


def _check_drivers(model, name, drivers, stacklevel):
    given = [d for d in drivers if d is not None]
    if not given:
        return
    for d in given:
        a = _numbers(d)
        if a is None or np.any(a != 0):
            warnings.warn(
                f"orvik: the model {model.name} has no external part: {name}() is its "
                f"internal field, and the drivers est, ist, imf_by have no effect",
                ExternalPartWarning, stacklevel=stacklevel + 1)
            return


# Positions of the arguments after the time: geocentric members take
# (r, theta, phi, est, ist, imf_by), geodetic ones (latitude, longitude,
# height, est, ist, imf_by).
_GEODETIC = ("latitude", "longitude", "height")
_GEOCENTRIC = ("r", "theta", "phi")
_DRIVERS = ("est", "ist", "imf_by")

_KEYWORD_DOC = """
Time keywords: instead of the first argument, year= (decimal years, 365.25-day
years from 2000.0) or day= (days from 2000-01-01T00:00 UT); the other
arguments then start with the position, e.g.
m.internal_geodetic(52.07, 12.68, 0.078, year=2026.97). A bare number
between 1000 and 3000 as the first argument is read as days with an
orvik.TimeWarning (it is almost always a year)."""

_GEODETIC_DOC = """
height_unit  'km' (the default), 'm' or 'ft'. Heights not declared with
             height_unit that exceed 100 km are read as km with an
             orvik.RangeWarning that says how to declare metres
             (strict=True: orvik.RangeError). Latitudes outside -90..90
             give NaN with an orvik.RangeWarning."""


def _wrap(name, geodetic, source):
    raw = getattr(Model, name)
    if source == "validity":
        names = ("t", "r")
    else:
        names = ("t",) + (_GEODETIC if geodetic else _GEOCENTRIC) + (
            _DRIVERS if source in ("external", "total") else ())

    def member(self, *args, year=None, day=None, **kw):
        height_unit = kw.pop("height_unit", None) if geodetic else None
        strict = bool(kw.get("strict", False))
        if year is not None or day is not None:
            if year is not None and day is not None:
                raise TypeError("orvik: give the time once: year= or day=, not both")
            if "t" in kw:
                raise TypeError("orvik: give the time once: t, year= or day=")
            t = _day_of_year(year) if year is not None else day
            args = (t,) + args
        elif args or "t" in kw:
            _check_bare_days(args[0] if args else kw["t"], 2)
        else:
            raise TypeError(f"orvik: Model.{name}() needs the time: t (days, datetime64, "
                            f"ISO-8601 text or datetime), year= or day=")
        if len(args) > len(names):
            raise TypeError(f"orvik: Model.{name}() takes at most {len(names)} arguments "
                            f"({', '.join(names)}) and the keywords")
        # Every argument by name, so the checks find them wherever given.
        given = dict(zip(names, args))
        for k in given:
            if k in kw:
                raise TypeError(f"orvik: Model.{name}() got two values for '{k}'")
        kw.update(given)
        if not self.has_external and source in ("external", "total"):
            if source == "external":
                raise ValueError(
                    f"orvik: the model {self.name} has no external part (an SHC or COF model "
                    f"holds the internal field only); {name}() has nothing to evaluate: use "
                    f"internal() or total(), or a model with an external part (a three-file "
                    f"model)")
            _check_drivers(self, name, [kw.get(d) for d in _DRIVERS], 2)
        if geodetic:
            if "height" in kw:
                kw["height"] = _scaled_heights(kw["height"], height_unit, strict, 2)
            elif height_unit is not None:
                _scaled_heights(0.0, height_unit, strict, 2)  # the unit is still checked
            if "latitude" in kw:
                _check_latitudes(kw["latitude"], kw.get("longitude"), strict, 2)
        return raw(self, **kw)

    functools.update_wrapper(member, raw)
    member.__doc__ = (raw.__doc__ or "") + _KEYWORD_DOC + (_GEODETIC_DOC if geodetic else "")
    member.__wrapped__ = raw
    return member


_MEMBERS = [
    ("internal", False, "internal"), ("external", False, "external"), ("total", False, "total"),
    ("internal_geodetic", True, "internal"), ("external_geodetic", True, "external"),
    ("total_geodetic", True, "total"), ("secular_variation", False, "internal"),
    ("secular_variation_geodetic", True, "internal"), ("validity", False, "validity"),
]


def checked_geocentric_from_geodetic(raw):
    """orvik.geocentric_from_geodetic with the latitude warning of the
    geodetic members (a latitude outside -90..90 gives NaN)."""

    def geocentric_from_geodetic(latitude, longitude, height=0.0):
        _check_latitudes(latitude, longitude, False, 2)
        return raw(latitude, longitude, height)

    functools.update_wrapper(geocentric_from_geodetic, raw)
    geocentric_from_geodetic.__doc__ = (raw.__doc__ or "") + (
        "\nA latitude outside -90..90 gives NaN with one orvik.RangeWarning per call.")
    return geocentric_from_geodetic


def checked_magnetic_coordinates(raw):
    """orvik.magnetic_coordinates with the time keywords and checks of the
    geodetic members: year= or day= in place of t, height_unit=, the warnings
    for bare numbers read as days, heights that look like metres and
    latitudes outside -90..90."""
    names = ("t", "latitude", "longitude", "height")

    def magnetic_coordinates(model, *args, year=None, day=None, height_unit=None, strict=False,
                             **kw):
        if year is not None or day is not None:
            if year is not None and day is not None:
                raise TypeError("orvik: give the time once: year= or day=, not both")
            if "t" in kw:
                raise TypeError("orvik: give the time once: t, year= or day=")
            args = (_day_of_year(year) if year is not None else day,) + args
        elif args or "t" in kw:
            _check_bare_days(args[0] if args else kw["t"], 2)
        if len(args) > len(names):
            raise TypeError("orvik: magnetic_coordinates() takes the model, then at most "
                            "t, latitude, longitude, height and the keywords")
        given = dict(zip(names, args))
        for k in given:
            if k in kw:
                raise TypeError(f"orvik: magnetic_coordinates() got two values for '{k}'")
        kw.update(given)
        if "height" in kw:
            kw["height"] = _scaled_heights(kw["height"], height_unit, strict, 2)
        if "latitude" in kw:
            _check_latitudes(kw["latitude"], kw.get("longitude"), strict, 2)
        return raw(model, **kw)

    functools.update_wrapper(magnetic_coordinates, raw)
    magnetic_coordinates.__doc__ = (raw.__doc__ or "") + (
        "\nThe time as t (days, datetime64, ISO-8601 text), year= (decimal years) or day= "
        "(days);\nheight_unit= 'km' (default), 'm' or 'ft'; strict=True turns the warnings "
        "into errors.")
    magnetic_coordinates.__wrapped__ = raw
    return magnetic_coordinates


def _wrap_part_switch(name):
    """set_part and command: on a model without an external part a part
    switch (set_part, the commands NO and RESET) changes nothing, with an
    orvik.ExternalPartWarning that says so."""
    raw = getattr(Model, name)

    def member(self, *args, **kw):
        if not self.has_external:
            what = args[0] if args else kw.get("action", kw.get("part"))
            if name == "set_part" or (isinstance(what, str) and what.startswith(("NO", "RESET"))):
                warnings.warn(f"orvik: the model {self.name} has no external part: "
                              f"{name}({what!r}) changes nothing", ExternalPartWarning,
                              stacklevel=2)
        return raw(self, *args, **kw)

    functools.update_wrapper(member, raw)
    member.__wrapped__ = raw
    return member


def install():
    """Puts the checked members on orvik.Model (once)."""
    if getattr(Model, "_checked_members", False):
        return
    for name, geodetic, source in _MEMBERS:
        setattr(Model, name, _wrap(name, geodetic, source))
    for name in ("set_part", "command"):
        setattr(Model, name, _wrap_part_switch(name))
    Model._checked_members = True


# For Model.grid (orvik._grid).
check_bare_days = _check_bare_days
day_of_year = _day_of_year
scaled_heights = _scaled_heights
check_latitudes = _check_latitudes
check_radii = _check_radii
check_drivers = _check_drivers
