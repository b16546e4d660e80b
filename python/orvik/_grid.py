"""Model.grid: the field on a latitude x longitude (x level) grid."""

import numpy as np

from ._time import as_days


class GridResult:
    """Field on a grid without xarray: arrays x, y, z (and f for the internal
    and total field) shaped (nlat, nlon) or (nlat, nlon, nlev), and the
    coordinates latitude, longitude and height or radius."""

    def __init__(self, fields, coords, attrs):
        self.fields = fields
        self.coords = coords
        self.attrs = attrs
        for k, v in {**fields, **coords}.items():
            setattr(self, k, v)

    def __repr__(self):
        shape = next(iter(self.fields.values())).shape
        return f"GridResult({', '.join(self.fields)}; shape {shape}; {self.attrs})"


def grid(self, latitude, longitude, height=None, radius=None, t=None, est=0.0, ist=0.0,
         imf_by=0.0, *, source="total", method="exact", threads=0, dataset=None, year=None,
         day=None, height_unit=None, strict=False):
    """Field on a grid at one time and one set of drivers.

    latitude   degrees, one-dimensional (geodetic WGS84 with height,
               geocentric with radius)
    longitude  degrees east, one-dimensional
    height     heights above the WGS84 ellipsoid, km (a number or a list);
               the default when neither height nor radius is given is 0
    radius     geocentric radii, km (a number or a list), instead of height
    t          the time: days from 2000-01-01T00:00 UT, numpy.datetime64,
               ISO-8601 text or datetime.datetime (default: day 0); or
    year=, day=  the time as a decimal year or as days (a bare t between
               1000 and 3000 is read as days with an orvik.TimeWarning)
    height_unit  'km' (default), 'm' or 'ft' for height; undeclared
               heights above 100 km are read as km with an
               orvik.RangeWarning (strict=True: orvik.RangeError)
    est, ist, imf_by  activity drivers, nT
    source     "total" (default), "internal" or "external"
    method     "exact" (default): the bits of point-by-point evaluation;
               "circle_regrouped": each latitude circle summed by order
               first, faster for high degrees, NOT bit-identical (within
               1e-13 of |B|); "regrouped" is another name of it
    threads    threads (0: all)
    dataset    True: an xarray.Dataset (xarray must be installed); False: a
               GridResult of numpy arrays; None (default): a Dataset when
               xarray is installed

    Arrays are shaped (nlat, nlon) for a single height or radius given as a
    number, else (nlat, nlon, nlev). Components x (north), y (east), z
    (down) in nT, in the geodetic frame with heights and in the geocentric
    frame with radii; f the total intensity (not for source="external").
    """
    if height is not None and radius is not None:
        raise ValueError("give height or radius, not both")
    from ._checks import check_bare_days, check_drivers, check_latitudes, day_of_year
    from ._checks import check_radii, scaled_heights

    given = [x is not None for x in (t, year, day)]
    if sum(given) > 1:
        raise TypeError("orvik: give the time once: t, year= or day=")
    if year is not None:
        t = day_of_year(year)
    elif day is not None:
        t = day
    elif t is None:
        t = 0.0
    else:
        check_bare_days(t, 2)
    if not self.has_external and source in ("external", "total"):
        if source == "external":
            raise ValueError(f"orvik: the model {self.name} has no external part (an SHC or "
                             f"COF model holds the internal field only); use source='internal' "
                             f"or 'total'")
        check_drivers(self, "grid", [est, ist, imf_by], 2)
    geodetic = radius is None
    if height is not None:
        height = scaled_heights(height, height_unit, strict, 2)
    elif height_unit is not None:
        scaled_heights(0.0, height_unit, strict, 2)  # the unit is still checked
    if geodetic:
        check_latitudes(latitude, None, strict, 2)
    else:
        check_radii(radius, strict, 2)
    levels = (0.0 if height is None else height) if geodetic else radius
    scalar_level = np.ndim(levels) == 0
    out = self._grid(source, latitude, longitude, levels, geodetic, t, float(est), float(ist),
                     float(imf_by), method, int(threads))
    if scalar_level:
        out = out[:, :, 0, :]
    names = ["x", "y", "z", "f"][: out.shape[-1]]
    fields = {n: np.ascontiguousarray(out[..., k]) for k, n in enumerate(names)}
    level_name = "height" if geodetic else "radius"
    coords = {
        "latitude": np.atleast_1d(np.asarray(latitude, dtype=float)),
        "longitude": np.atleast_1d(np.asarray(longitude, dtype=float)),
        level_name: np.asarray(levels, dtype=float),
    }
    attrs = {
        "t": float(np.asarray(as_days(t), dtype=float)),
        "source": source,
        "method": method,
        "frame": "geodetic" if geodetic else "geocentric",
        "units": "nT",
    }
    if dataset is None or dataset:
        try:
            import xarray as xr
        except ImportError:
            if dataset:
                raise
            xr = None
        if xr is not None:
            dims = ("latitude", "longitude") + (() if scalar_level else (level_name,))
            ds = xr.Dataset(
                {n: (dims, v, {"units": "nT"}) for n, v in fields.items()},
                coords={
                    "latitude": ("latitude", coords["latitude"], {"units": "degrees_north"}),
                    "longitude": ("longitude", coords["longitude"], {"units": "degrees_east"}),
                    level_name: ((level_name,) if not scalar_level else (), coords[level_name],
                                 {"units": "km"}),
                },
                attrs=attrs,
            )
            return ds
    return GridResult(fields, coords, attrs)
