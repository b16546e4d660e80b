"""Magnetic-coordinate columns for a Model.grid result."""

import numpy as np

_UNITS = {"mlt": "h", "apex_height": "km", "failure": "1"}


def add_magnetic_coordinates(grid, model, quantities=("cd", "qd", "apex", "mlt", "modip"),
                             **options):
    """Adds magnetic coordinates as columns of a grid from Model.grid.

    grid        an xarray.Dataset or a GridResult of model.grid(...) (geodetic
                heights or geocentric radii); its time is grid.attrs["t"]
    model       the model whose field lines are traced (usually the grid's)
    quantities  as orvik.magnetic_coordinates: cd, qd, apex, mlt, modip,
                conjugate, footpoint
    options     reference_height, foot_height, mlt, tolerance, source, threads
                of orvik.magnetic_coordinates

    Returns the grid with one more column per value (cd_lat, qd_lat, ...,
    shaped as the field; degrees, km, hours) and 'failure' for traced ones.
    """
    from . import geodetic_from_geocentric, magnetic_coordinates

    attrs = grid.attrs
    lon = np.asarray(_coord(grid, "longitude"), dtype=float)
    lat = np.asarray(_coord(grid, "latitude"), dtype=float)
    geodetic = attrs.get("frame", "geodetic") == "geodetic"
    level_name = "height" if geodetic else "radius"
    levels = np.asarray(_coord(grid, level_name), dtype=float)
    scalar = levels.ndim == 0
    la, lo, lv = np.meshgrid(lat, lon, np.atleast_1d(levels), indexing="ij")
    if not geodetic:
        la, lo, lv = geodetic_from_geocentric(lv, np.radians(90.0 - la), np.radians(lo))
    # The grid's time is in days and its heights in km (day=, height_unit=:
    # no warning for what the grid already settled).
    out = magnetic_coordinates(model, la, lo, lv, day=attrs["t"], height_unit="km",
                               quantities=list(quantities), **options)
    for name, values in out.items():
        v = values[:, :, 0] if scalar else values
        unit = _UNITS.get(name, "degrees")
        if hasattr(grid, "fields"):  # GridResult
            grid.fields[name] = v
            setattr(grid, name, v)
        else:
            dims = ("latitude", "longitude") + (() if scalar else (level_name,))
            grid[name] = (dims, v, {"units": unit})
    return grid


def _coord(grid, name):
    if hasattr(grid, "fields"):
        return grid.coords[name]
    return grid[name].values
