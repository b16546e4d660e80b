"""Time helpers of the package orvik: the library's day count (days from
2000-01-01T00:00 UT) from decimal years, numpy.datetime64 values, ISO-8601
texts and datetime objects."""

import datetime as _dt

import numpy as np

__all__ = ["day_from_decimal_year", "decimal_year_from_day", "day_from_datetime64", "as_days"]

# Ticks of each datetime64 unit in one day.
_PER_DAY = {"D": 1, "h": 24, "m": 1440, "s": 86400, "ms": 86_400_000,
            "us": 86_400_000_000, "ns": 86_400_000_000_000}


def day_from_decimal_year(year):
    """Day count of a decimal year (365.25-day years): (year - 2000) * 365.25.

    Accepts scalars or arrays; 2005.0 is day 1826.25."""
    return (np.asarray(year, dtype=np.float64) - 2000.0) * 365.25


def decimal_year_from_day(day):
    """Decimal year of a day count: 2000 + day / 365.25 (scalars or arrays)."""
    return 2000.0 + np.asarray(day, dtype=np.float64) / 365.25


def day_from_datetime64(t):
    """Day count (float64 days from 2000-01-01T00:00 UT) of numpy.datetime64 values.

    The whole days and the time of day are converted separately, so a time
    given to the second gives the same bits as orvik.day_from_iso of its
    ISO text. NaT gives NaN. Units coarser than a day (Y, M, W) count from
    the start of the period; units finer than nanoseconds are rounded to ns.
    """
    a = np.asarray(t)
    if a.dtype.kind != "M":
        raise TypeError("orvik: day_from_datetime64 needs numpy.datetime64 values")
    unit, _ = np.datetime_data(a.dtype)
    if unit in ("Y", "M", "W", "generic"):
        unit = "D"
    elif unit not in _PER_DAY:
        unit = "ns"
    a = a.astype(f"datetime64[{unit}]")
    per_day = _PER_DAY[unit]
    ticks = (a - np.datetime64("2000-01-01", unit)).astype(np.int64)
    days = np.floor_divide(ticks, per_day)
    rem = ticks - days * per_day
    out = days.astype(np.float64) + rem.astype(np.float64) / float(per_day)
    nat = np.isnat(a)
    if np.any(nat):
        out = np.where(nat, np.nan, out)
    return out


def _day_of_date(d):
    """Day count of a datetime.datetime (aware: converted to UTC; naive: taken
    as UTC), a pandas Timestamp or a datetime.date (midnight UTC)."""
    if hasattr(d, "to_datetime64"):  # pandas Timestamp: UTC, nanoseconds kept
        return float(day_from_datetime64(d.to_datetime64()))
    if isinstance(d, _dt.datetime):
        if d.utcoffset() is not None:
            d = d.astimezone(_dt.timezone.utc).replace(tzinfo=None)
        return float(day_from_datetime64(np.datetime64(d, "us")))
    return float(day_from_datetime64(np.datetime64(d, "D")))


def _day_of(x):
    """Day count of one time value given as text, date or datetime64."""
    if isinstance(x, (str, np.str_)):
        from ._orvik import day_from_iso

        try:
            return day_from_iso(str(x))
        except ValueError:
            raise TypeError(f"orvik: a time must be days (a number), a datetime64, a datetime "
                            f"or an ISO-8601 text; {str(x)!r} is not an ISO-8601 date") from None
    if isinstance(x, np.datetime64):
        return float(day_from_datetime64(x))
    return _day_of_date(x)


_TIME_TYPES = (str, np.str_, np.datetime64, _dt.date)


def as_days(t):
    """The time argument of an evaluation as days from 2000-01-01T00:00 UT.

    Numbers (and arrays of numbers) are day counts and pass unchanged.
    Converted: numpy.datetime64 values and arrays, ISO-8601 texts such as
    '2005-06-30T12:00Z' (an offset is subtracted, no offset means UTC),
    datetime.datetime objects (aware ones converted to UTC, naive ones taken
    as UTC), datetime.date objects (midnight UTC), pandas Timestamps, and
    lists or object arrays of these. A text that is not an ISO-8601 date, a
    timedelta64 (a duration, not a time) and bytes raise TypeError.
    """
    if isinstance(t, _TIME_TYPES):
        return _day_of(t)
    if isinstance(t, (bytes, np.bytes_)):
        raise TypeError("orvik: a time given as text must be a str, not bytes")
    if isinstance(t, np.timedelta64) or (isinstance(t, np.ndarray) and t.dtype.kind == "m"):
        raise TypeError("orvik: a timedelta64 is a duration, not a time; give days from "
                        "2000-01-01T00:00 UT as a float, or a datetime64")
    if not isinstance(t, (list, tuple, np.ndarray)):
        return t
    a = np.asarray(t)
    kind = a.dtype.kind
    if kind == "M":
        return day_from_datetime64(a)
    if kind == "m":
        return as_days(a)
    if kind == "S":
        raise TypeError("orvik: a time given as text must be a str, not bytes")
    if kind == "U" or (kind == "O" and a.size
                       and all(isinstance(x, _TIME_TYPES) for x in a.flat)):
        return np.array([_day_of(x) for x in a.flat], dtype=np.float64).reshape(a.shape)
    return t
