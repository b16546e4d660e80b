"""Navigation helpers of the package orvik: the published error model of the
World Magnetic Model (1-sigma uncertainty of each element), compass zones,
grid variation, and driver series for the keyword drivers= of the
evaluation members."""

import collections
import functools
import warnings

import numpy as np

from . import _orvik
from ._orvik import DriverSeries, grid_variation  # noqa: F401
from ._time import as_days

ErrorModel = collections.namedtuple(
    "ErrorModel", "model x y z f h d_offset d_coefficient i degree description",
    module="orvik")
ErrorModel.__doc__ = (
    "A published 1-sigma error model at the Earth's surface: x, y, z, f, h in nT and i in "
    "degrees (global values); the declination's sigma is sqrt(d_offset**2 + "
    "(d_coefficient / H)**2) degrees, at most 180; degree: the model's whole degree.")

Uncertainty = collections.namedtuple("Uncertainty", "x y z f h d i", module="orvik")
Uncertainty.__doc__ = (
    "1-sigma uncertainties, arrays shaped like H: x, y, z, f, h in nT, d (declination) and i "
    "(inclination) in degrees (the order of the CLI's columns X_unc ... I_unc).")


class DriverGapWarning(UserWarning):
    """Points whose hour has no complete row in the driver series: they were
    evaluated with Est = 9999 (Est and Ist parts off) for a missing Est or
    Ist and IMF-By = 0 for a missing IMF-By."""


def error_model_for(name):
    """The published error model of a model name (compared without case and
    separators: "WMM-2025" is WMM2025), or None when it has none."""
    t = _orvik._error_model_for(str(name))
    return None if t is None else ErrorModel(*t)


def _error_model(self):
    """The model's published error model (orvik.ErrorModel), by the COF
    header's model name, or None: for a model without one (IGRF, the
    three-file model), for one loaded with fewer degrees than the whole
    model (WMMHR2025 cut to 120) and while the degree range is not the
    whole 1..degree."""
    t = _orvik._error_model(self)
    return None if t is None else ErrorModel(*t)


def _uncertainty(self, h):
    """1-sigma uncertainties of the elements where the horizontal intensity
    is h (nT, any shape): orvik.Uncertainty(x, y, z, f, h, d, i), arrays
    shaped like h. Raises ValueError for a model without a published error
    model (see Model.error_model): no numbers are made up."""
    em = _error_model(self)
    if em is None:
        raise ValueError(
            f"orvik: the model {self.name!r} has no published error model here (the World "
            "Magnetic Model has one: WMM2025, WMM2020, WMM2015, WMMHR2025; it holds for the "
            "whole model only)")
    d = _orvik._declination_uncertainty(em.model, h)
    full = functools.partial(np.full, d.shape)
    return Uncertainty(full(em.x), full(em.y), full(em.z), full(em.f), full(em.h), d,
                       full(em.i))


_ZONE_NAMES = np.array(_orvik._zone_names)


def zone(h):
    """Compass zone of horizontal intensities h (nT): an array of texts shaped
    like h, "blackout" (H < 2000 nT: a compass is unreliable), "caution"
    (2000 <= H < 6000 nT), "none", "NaN" for a NaN H."""
    return _ZONE_NAMES[_orvik._zone_codes(h).astype(np.intp)]


def _from_table(obj):
    """A DriverSeries from a DriverSeries, a pandas DataFrame (a datetime
    index or a time column; columns est, ist, imf_by), an xarray Dataset
    (coordinate time; variables est, ist, imf_by) or a mapping of columns
    (time, est, ist, imf_by)."""
    if isinstance(obj, DriverSeries):
        return obj
    names = ("est", "ist", "imf_by")
    if hasattr(obj, "data_vars") and hasattr(obj, "coords"):  # xarray.Dataset
        t = np.asarray(obj["time"].values)
        return DriverSeries(t, *(np.asarray(obj[n].values, dtype=float) for n in names))
    if hasattr(obj, "columns") and hasattr(obj, "index"):  # pandas.DataFrame
        if "time" in obj.columns:
            t = np.asarray(obj["time"].values)
        else:
            t = np.asarray(obj.index.values)
        return DriverSeries(t, *(np.asarray(obj[n].values, dtype=float) for n in names))
    if isinstance(obj, collections.abc.Mapping):
        missing = [n for n in ("time",) + names if n not in obj]
        if missing:
            raise ValueError(f"orvik: a driver table needs the columns time, est, ist, imf_by "
                             f"(missing: {', '.join(missing)})")
        return DriverSeries(obj["time"], *(obj[n] for n in names))
    raise TypeError("orvik: drivers= takes an orvik.DriverSeries, a pandas DataFrame, an xarray "
                    "Dataset or a mapping of the columns time, est, ist, imf_by")


DriverSeries.from_table = staticmethod(_from_table)


def drivers_at(drivers, t):
    """Est, Ist and IMF-By (arrays shaped like t) of a driver series at the
    times t, by the hourly rule (see orvik.DriverSeries), with one
    orvik.DriverGapWarning giving the count of times in a gap."""
    series = _from_table(drivers)
    est, ist, by, gap = series._lookup(as_days(t))
    n = int(np.count_nonzero(gap))
    if n:
        warnings.warn(
            f"orvik: {n} point{'s' if n != 1 else ''} in a gap of the driver series (no row for "
            "the hour, or a missing value): Est 9999 switched the Est and Ist parts off, a "
            "missing IMF-By counted as 0", DriverGapWarning, stacklevel=3)
    return est, ist, by


def _with_drivers(method, time_position=0):
    @functools.wraps(method)
    def wrapper(self, *args, drivers=None, **kwargs):
        if drivers is None:
            return method(self, *args, **kwargs)
        given = [k for k in ("est", "ist", "imf_by") if k in kwargs]
        if len(args) > 4 or given:
            raise TypeError(f"orvik: {method.__name__}: give the drivers as drivers= or as est, "
                            "ist, imf_by, not both")
        t = args[time_position] if len(args) > time_position else kwargs.get("t", 0.0)
        est, ist, by = drivers_at(drivers, t)
        return method(self, *args, est=est, ist=ist, imf_by=by, **kwargs)

    wrapper.__doc__ = (method.__doc__ or "") + (
        "\n\ndrivers  an orvik.DriverSeries (or a pandas DataFrame, xarray Dataset, mapping) "
        "instead of est, ist, imf_by: each point takes the row of the clock hour that holds "
        "its time; points in a gap are counted in one orvik.DriverGapWarning.")
    return wrapper


def _grid_with_drivers(method):
    @functools.wraps(method)
    def wrapper(self, *args, drivers=None, **kwargs):
        if drivers is None:
            return method(self, *args, **kwargs)
        if len(args) > 5 or any(k in kwargs for k in ("est", "ist", "imf_by")):
            raise TypeError("orvik: grid: give the drivers as drivers= or as est, ist, imf_by, "
                            "not both")
        t = args[4] if len(args) > 4 else kwargs.get("t", 0.0)
        est, ist, by = drivers_at(drivers, t)
        return method(self, *args, est=float(est), ist=float(ist), imf_by=float(by), **kwargs)

    wrapper.__doc__ = (method.__doc__ or "") + (
        "\n    drivers    an orvik.DriverSeries (or a table) instead of est, ist, imf_by: the "
        "row of the\n               clock hour that holds t\n")
    return wrapper


def install(model_class):
    """Adds error_model, uncertainty and the keyword drivers= to Model."""
    model_class.error_model = property(_error_model)
    model_class.uncertainty = _uncertainty
    for name in ("external", "total", "external_geodetic", "total_geodetic"):
        setattr(model_class, name, _with_drivers(getattr(model_class, name)))
    model_class.grid = _grid_with_drivers(model_class.grid)
