"""An unknown model name is answered with the names there are and the nearest."""
import pytest

import orvik


@pytest.mark.parametrize(
    "name, nearest",
    [("wmm2052", "wmm2025"), ("IGRF-14", "igrf14"), ("igrf", "igrf14"), ("mars1999", None)],
)
def test_unknown_name_lists_the_names_and_the_nearest(name, nearest):
    for load in (orvik.Model.named, orvik.Model.load):
        with pytest.raises(orvik.LoadError) as e:
            load(name)
        text = str(e.value)
        assert e.value.status == 38
        assert "the models available by name: " in text
        for bundled in ("igrf14", "wmm2025", "example"):
            assert bundled in text.split("the models available by name: ")[1].split(";")[0]
        if nearest:
            assert f"(did you mean '{nearest}'?)" in text
        else:
            assert "did you mean" not in text
