"""orvik: the orvik geomagnetic field model for numpy.

A model is three text files: the main model file and the SM and GSM rotation
files, or an imported SHC or COF file (orvik.Model.named("igrf14"),
orvik.Model.from_cof("WMM2025.COF")). Load it, then evaluate on arrays (numpy broadcasting, scalars allowed)::

    import numpy as np, orvik
    m = orvik.Model.from_dir("D")                      # or Model(main, sm, gsm)
    t = orvik.day_from_iso("2005-06-30T12:00Z")        # days from 2000-01-01T00:00 UT
    theta = np.radians(90 - np.linspace(-80, 80, 9))   # geocentric colatitude, rad
    b = m.internal(6371.2, theta, np.radians(10.0), day=t)  # (9, 4): x, y, z, f in nT

The time is the first argument (days, numpy.datetime64, ISO-8601 text,
datetime) or the keyword year= (decimal years) or day= (days); a bare number
between 1000 and 3000 as the first argument is read as days with an
orvik.TimeWarning. The *_geodetic members take height_unit= ('km', 'm', 'ft').

Units: time in days from 2000-01-01T00:00 UT (or numpy.datetime64), radius km,
colatitude and east longitude in radians, Est, Ist and IMF-By in nT, field in
nT with x north, y east, z down. internal() and total() return (..., 4) with
the total intensity f last; external() returns (..., 3). The *_geodetic
members take geodetic latitude/longitude in degrees and height in km and give
components in the geodetic frame. Evaluation releases the GIL and spreads each
call over `threads` threads (0: all); results equal those of the library's C
entries to the bit.

orvik.dask.evaluate runs the same evaluation over a Dask array on a cluster.
"""

from ._orvik import __version__  # noqa: F401  (the C++ library's version)
from ._orvik import (  # noqa: F401
    EST_OFF,
    RECORD_SIZE,
    REFERENCE_RADIUS,
    WGS84_A,
    WGS84_F,
    CommandError,
    Elements,
    Error,
    LoadError,
    MAX_VALID_RADIUS,
    MIN_VALID_RADIUS,
    RADIUS_BEYOND,
    RADIUS_INSIDE_CORE,
    TIME_OUTSIDE,
    Model,
    Part,
    RangeError,
    RangeWarning,
    coords_failure_reason,
    data_search_path,
    day_from_iso,
    dipole,
    elements,
    find_model_file,
    frame_rotation,
    geocentric_from_geodetic,
    geodetic_from_geocentric,
    hardware_threads,
    iso_from_day,
    magnetic_coordinates,
    set_message_sink,
    subsolar_point,
    to_geocentric_frame,
    to_geodetic_frame,
)
from ._time import (  # noqa: F401
    as_days,
    day_from_datetime64,
    day_from_decimal_year,
    decimal_year_from_day,
)

from ._grid import GridResult, grid as _grid_method  # noqa: E402
from ._coords import add_magnetic_coordinates  # noqa: E402

Model.grid = _grid_method
del _grid_method

# The time keywords year= and day=, height_unit= and the checks of the
# evaluation members (orvik._checks).
from ._checks import ExternalPartWarning, TimeWarning, install as _install_checks  # noqa: E402
from ._checks import checked_geocentric_from_geodetic as _checked  # noqa: E402
from ._checks import checked_magnetic_coordinates as _checked_coords  # noqa: E402

_install_checks()
geocentric_from_geodetic = _checked(geocentric_from_geodetic)
magnetic_coordinates = _checked_coords(magnetic_coordinates)
del _install_checks, _checked, _checked_coords

from ._navigation import (  # noqa: E402,F401
    DriverGapWarning,
    DriverSeries,
    ErrorModel,
    Uncertainty,
    drivers_at,
    error_model_for,
    grid_variation,
    install as _install_navigation,
    zone,
)

_install_navigation(Model)
del _install_navigation

for _cls in (Error, LoadError, CommandError, RangeWarning, RangeError, TimeWarning,
             ExternalPartWarning, DriverSeries):
    _cls.__module__ = "orvik"
del _cls


def _add_package_data():
    """The package carries the bundled models and their terms in its folder
    data/ (IGRF14.shc, WMM2025.COF, example/, README.md): searched by name
    after the directories of ORVIK_DATA_PATH, before the install data
    directory, so that an installed package needs no source tree."""
    import os

    from ._orvik import _add_data_directory

    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
    if os.path.isdir(folder):
        _add_data_directory(folder)


_add_package_data()
del _add_package_data

# Standard file names of a model directory.
MAIN_FILE = "orvik-3.1.cof"
SM_FILE = "sm2geo_coeff"
GSM_FILE = "gsm2geo_coeff"


def model_files(directory):
    """The three file paths (main, sm, gsm) of a model directory."""
    import os

    return tuple(os.path.join(directory, n) for n in (MAIN_FILE, SM_FILE, GSM_FILE))


__all__ = [
    "GridResult", "Model", "Part", "Error", "LoadError", "CommandError", "RangeWarning",
    "RangeError", "TimeWarning", "ExternalPartWarning",
    "day_from_iso", "iso_from_day", "day_from_decimal_year", "decimal_year_from_day",
    "day_from_datetime64", "as_days", "geocentric_from_geodetic", "geodetic_from_geocentric",
    "to_geodetic_frame", "to_geocentric_frame", "elements", "Elements", "set_message_sink",
    "hardware_threads", "model_files", "data_search_path", "find_model_file",
    "MAIN_FILE", "SM_FILE", "GSM_FILE", "REFERENCE_RADIUS", "EST_OFF", "RECORD_SIZE",
    "WGS84_A", "WGS84_F", "MIN_VALID_RADIUS", "MAX_VALID_RADIUS",
    "TIME_OUTSIDE", "RADIUS_INSIDE_CORE", "RADIUS_BEYOND",
    "DriverSeries", "DriverGapWarning", "ErrorModel", "Uncertainty", "drivers_at",
    "error_model_for", "grid_variation", "zone",
    "magnetic_coordinates", "add_magnetic_coordinates", "coords_failure_reason", "dipole",
    "frame_rotation", "subsolar_point",
]
