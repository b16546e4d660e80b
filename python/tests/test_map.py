"""The map script renders a PNG of the requested size."""

import struct
import subprocess
import sys

from conftest import MODEL_DIR, SOURCE_DIR

SCRIPT = SOURCE_DIR / "python" / "examples" / "field_map.py"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">II", head[16:24])


def test_field_map_png(tmp_path):
    out = tmp_path / "map.png"
    run = subprocess.run([sys.executable, str(SCRIPT), "--model-dir", str(MODEL_DIR),
                          "--date", "2007-03-01", "--step", "2", "--width", "900",
                          "--height", "300", "--output", str(out)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert png_size(out) == (900, 300)
    assert "16471 grid points" in run.stdout  # 91 x 181


def test_field_grid_is_one_call_of_the_model(tmp_path):
    sys.path.insert(0, str(SCRIPT.parent))
    try:
        import field_map
    finally:
        sys.path.pop(0)
    import numpy as np

    import orvik

    model = orvik.Model.from_dir(str(MODEL_DIR))
    lat, lon, f, d = field_map.field_grid(model, "2005-01-01", 10.0)
    assert f.shape == d.shape == (19, 37)
    t = orvik.day_from_iso("2005-01-01")
    e = orvik.elements(model.internal_geodetic(t, lat[5], lon[7], 0.0))
    assert f[5, 7] == e.f and d[5, 7] == e.d
    assert 20000 < f.min() and f.max() < 70000 and np.all(np.abs(d[1:-1]) <= 180)
