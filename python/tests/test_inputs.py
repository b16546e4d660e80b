"""Arguments the bindings refuse (one table) and the time forms they accept."""

import datetime as dt
import fractions

import numpy as np
import pytest

import orvik


def bits_equal(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


# (what, call, exception, text in the message)
REFUSED = [
    ("complex array", lambda m: m.internal(0.0, np.array([7000.0 + 0j]), 1.0, 0.0),
     TypeError, "complex"),
    ("complex scalar", lambda m: m.external(0.0, 7000.0, 1.0, 0.0, est=1j), TypeError, "complex"),
    ("None in a list", lambda m: m.internal(0.0, [7000.0, None], 1.0, 0.0), TypeError, "None"),
    ("None in an object array",
     lambda m: m.internal(0.0, 7000.0, np.array([1.0, None], dtype=object), 0.0),
     TypeError, "None"),
    ("None alone", lambda m: m.internal(0.0, None, 1.0, 0.0), TypeError, "None"),
    ("numeric str", lambda m: m.internal(0.0, "7000", 1.0, 0.0), TypeError, "text"),
    ("numeric bytes", lambda m: m.internal(0.0, b"7000", 1.0, 0.0), TypeError, "text"),
    ("str array", lambda m: m.internal(0.0, np.array(["7000"]), 1.0, 0.0), TypeError, "text"),
    ("str in an object array",
     lambda m: m.internal(0.0, np.array([7000.0, "7000"], dtype=object), 1.0, 0.0),
     TypeError, "text"),
    ("bytes as time", lambda m: m.internal(b"2005-01-01", 7000.0, 1.0, 0.0), TypeError, "bytes"),
    ("timedelta64 as time", lambda m: m.internal(np.timedelta64(5, "h"), 7000.0, 1.0, 0.0),
     TypeError, "timedelta64"),
    ("timedelta64 array as time",
     lambda m: m.internal(np.array([5], dtype="timedelta64[h]"), 7000.0, 1.0, 0.0),
     TypeError, "timedelta64"),
    ("timedelta64 as radius", lambda m: m.internal(0.0, np.timedelta64(5, "h"), 1.0, 0.0),
     TypeError, "timedelta64"),
    ("datetime64 as radius", lambda m: m.internal(0.0, np.datetime64("2005-01-01"), 1.0, 0.0),
     TypeError, "datetime64"),
    ("text that is no date", lambda m: m.internal("soon", 7000.0, 1.0, 0.0), TypeError, "ISO"),
    ("NUL in the main file name", lambda m: orvik.Model("D/orvik-3.1.cof\0x", "a", "b"),
     ValueError, "NUL"),
    ("NUL in a directory", lambda m: orvik.Model.from_dir("D\0/x"), ValueError, "NUL"),
    ("NUL in a command", lambda m: m.command("NO GSM\0_IND"), ValueError, "NUL"),
    ("bytes as a command", lambda m: m.command(b"NO GSM"), TypeError, "str"),
    ("zero-stride view too big to copy",
     lambda m: m.internal(0.0, np.broadcast_to(7000.0, (2**40,)), 1.0, 0.0), MemoryError, ""),
    ("text in a position helper", lambda m: orvik.geocentric_from_geodetic("1", 0.0, 0.0),
     TypeError, "text"),
]


@pytest.mark.parametrize("what,call,exc,text", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused(model, what, call, exc, text):
    before = model.controls
    with pytest.raises(exc, match=text):
        call(model)
    assert model.controls == before


def test_real_numbers_of_any_kind(model):
    want = model.internal(100.0, 7000.0, 1.0, 0.5)
    for r in (7000, np.int32(7000), np.float32(7000.0), fractions.Fraction(7000),
              np.array([7000.0], dtype=object)[0], [7000.0]):
        got = model.internal(100.0, r, 1.0, 0.5)
        assert bits_equal(got.reshape(-1), want)
    objs = np.array([7000.0, 8000], dtype=object)
    assert bits_equal(model.internal(100.0, objs, 1.0, 0.5),
                      model.internal(100.0, [7000.0, 8000.0], 1.0, 0.5))
    # A path object names a model file as well as a str does.
    import pathlib

    from conftest import MODEL_DIR
    assert orvik.Model.from_dir(pathlib.Path(MODEL_DIR)).degree == model.degree


def test_times_as_text_and_datetime(model):
    want = model.internal(orvik.day_from_iso("2005-06-30T12:00:00Z"), 6371.2, 1.0, 0.5)
    utc = dt.timezone.utc
    plus2 = dt.timezone(dt.timedelta(hours=2))
    for t in ("2005-06-30T12:00:00Z", "2005-06-30T12:00", "2005-06-30T14:00+02:00",
              dt.datetime(2005, 6, 30, 12),                  # naive: UTC
              dt.datetime(2005, 6, 30, 12, tzinfo=utc),
              dt.datetime(2005, 6, 30, 14, tzinfo=plus2),    # aware: converted to UTC
              np.datetime64("2005-06-30T12:00:00")):
        assert bits_equal(model.internal(t, 6371.2, 1.0, 0.5), want), t
    assert bits_equal(model.internal(dt.date(2005, 6, 30), 6371.2, 1.0, 0.5),
                      model.internal(orvik.day_from_iso("2005-06-30"), 6371.2, 1.0, 0.5))
    texts = ["2001-01-01T00:00Z", "2005-06-30T12:00:00Z", "2009-12-31T23:59:59Z"]
    days = np.array([orvik.day_from_iso(s) for s in texts])
    for ts in (texts, np.array(texts),
               [dt.datetime.fromisoformat(s.replace("Z", "+00:00")) for s in texts]):
        assert bits_equal(model.total(ts, 7000.0, 1.0, 0.5, -10, 2, 1),
                          model.total(days, 7000.0, 1.0, 0.5, -10, 2, 1))
    # Shapes of text arrays are kept and broadcast like numbers.
    grid = np.array(texts * 2).reshape(2, 3)
    assert model.internal(grid, 7000.0, [[1.0], [2.0]], 0.0).shape == (2, 3, 4)
    assert model.internal_geodetic("2005-01-01", 45.0, 10.0).shape == (4,)


def test_parts_from_the_core_table(model):
    names = ["sm", "sm_induced", "est", "ist", "gsm", "gsm_induced", "imf_by", "imf_by_induced",
             "est_factor"]
    assert list(orvik.Part.__members__) == names
    assert [int(p) for p in orvik.Part.__members__.values()] == list(range(4, 13))
    with pytest.raises(ValueError, match="one of sm, sm_induced, .*, est_factor"):
        model.set_part("gsm_ind", False)
    with pytest.raises(TypeError):
        model.set_part(9, False)
