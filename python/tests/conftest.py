"""Shared fixtures of the Python tests: the bundled models (D/ of the source
tree, IGRF-14, WMM2025; one of each per test module), seeded random points,
and a call that must issue no warning."""

import os
import pathlib
import warnings

import numpy as np
import pytest

import orvik

SOURCE_DIR = pathlib.Path(os.environ.get("ORVIK_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
MODEL_DIR = SOURCE_DIR / "D"


@pytest.fixture(scope="session")
def model_dir():
    return MODEL_DIR


@pytest.fixture(scope="module")
def example():
    return orvik.Model.from_dir(str(MODEL_DIR))


@pytest.fixture(scope="module")
def igrf():
    return orvik.Model.named("igrf14")


@pytest.fixture(scope="module")
def wmm():
    return orvik.Model.named("wmm2025")


def no_warnings(call):
    """The result of call(), which must issue no warning."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call()


@pytest.fixture
def model():
    return orvik.Model.from_dir(str(MODEL_DIR))


def random_points(n, seed=1):
    """n points: times 2000..2015, radii from the surface to 3 Earth radii,
    colatitudes 0..pi (poles included), longitudes -2pi..2pi, drivers."""
    rng = np.random.default_rng(seed)
    t = rng.uniform(0.0, 15 * 365.25, n)
    r = rng.uniform(6371.2, 3 * 6371.2, n)
    theta = rng.uniform(0.0, np.pi, n)
    theta[:4] = [0.0, np.pi, 1e-9, np.pi / 2]
    phi = rng.uniform(-2 * np.pi, 2 * np.pi, n)
    est = rng.uniform(-150.0, 50.0, n)
    ist = rng.uniform(-30.0, 30.0, n)
    imf_by = rng.uniform(-10.0, 10.0, n)
    return t, r, theta, phi, est, ist, imf_by


@pytest.fixture(scope="session")
def points():
    return random_points(20_000)
