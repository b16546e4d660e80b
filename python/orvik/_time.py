"""Time helpers of the package orvik: the library's day count (days from
2000-01-01T00:00 UT) from decimal years and numpy.datetime64 values."""

import numpy as np

__all__ = ["day_from_decimal_year", "decimal_year_from_day", "day_from_datetime64"]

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
