#!/usr/bin/env python3
"""Map of the total intensity F and the declination D of a model at the
Earth's surface (WGS84 ellipsoid, height 0) for one date.

    python3 field_map.py [--model-dir D] [--date 2005-01-01] [--step 1.0]
                         [--output field_map.png] [--width 1600 --height 520]

The whole latitude-longitude grid is evaluated with one vectorised call.
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import orvik  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def field_grid(model, date, step):
    """F and D (degrees) on a regular grid of geodetic latitude and longitude."""
    lat = np.arange(-90.0, 90.0 + step / 2, step)
    lon = np.arange(-180.0, 180.0 + step / 2, step)
    t = orvik.day_from_iso(date)
    b = model.internal_geodetic(lat[:, None], lon[None, :], 0.0, day=t)  # (nlat, nlon, 4)
    e = orvik.elements(b)
    return lat, lon, e.f, e.d


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--model-dir", default=os.path.join(HERE, "..", "..", "D"))
    p.add_argument("--date", default="2005-01-01", help="ISO-8601 UTC date")
    p.add_argument("--step", type=float, default=1.0, help="grid step, degrees")
    p.add_argument("--output", default="field_map.png")
    p.add_argument("--width", type=int, default=1600, help="image width, pixels")
    p.add_argument("--height", type=int, default=520, help="image height, pixels")
    a = p.parse_args(argv)

    model = orvik.Model.from_dir(a.model_dir)
    lat, lon, f, d = field_grid(model, a.date, a.step)

    dpi = 100
    fig, axes = plt.subplots(1, 2, figsize=(a.width / dpi, a.height / dpi), dpi=dpi,
                             constrained_layout=True)
    ax = axes[0]
    im = ax.pcolormesh(lon, lat, f / 1000.0, shading="auto", cmap="viridis")
    cs = ax.contour(lon, lat, f / 1000.0, levels=np.arange(20, 70, 5), colors="k", linewidths=0.6)
    ax.clabel(cs, fmt="%d", fontsize=7)
    fig.colorbar(im, ax=ax, label="F (µT)", shrink=0.8)
    ax.set_title(f"Total intensity F at the surface, {a.date}")
    ax = axes[1]
    im = ax.pcolormesh(lon, lat, d, shading="auto", cmap="RdBu_r", vmin=-60, vmax=60)
    cs = ax.contour(lon, lat, d, levels=np.arange(-60, 61, 10), colors="k", linewidths=0.6)
    ax.clabel(cs, fmt="%d", fontsize=7)
    fig.colorbar(im, ax=ax, label="D (degrees east)", shrink=0.8)
    ax.set_title(f"Declination D at the surface, {a.date}")
    for ax in axes:
        ax.set_xlabel("longitude (degrees)")
        ax.set_ylabel("geodetic latitude (degrees)")
        ax.set_xlim(-180, 180)
        ax.set_ylim(-90, 90)
        ax.set_aspect("equal")
    fig.savefig(a.output, dpi=dpi)
    plt.close(fig)
    print(f"{a.output}: {a.width}x{a.height}, F {f.min():.0f}..{f.max():.0f} nT, "
          f"{f.size} grid points")
    return 0


if __name__ == "__main__":
    sys.exit(main())
