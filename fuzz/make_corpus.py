#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid model files,
rotation files, command sequences and record patches, plus a few malformed
neighbours of each. Deterministic; standard library only.

    python3 fuzz/make_corpus.py [OUTDIR]      (default: fuzz/corpus)

Writes OUTDIR/<target>/<name> for the targets main_reader, sm_reader,
gsm_reader, commands, record_bytes and model_import.
"""
import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def i2m(i):
    return 0 if i == 0 else ((i + 1) // 2 if i & 1 else -(i // 2))


def fmt(v):
    return repr(float(v)) if v != int(v) else str(int(v)) if abs(v) < 1e6 else repr(v)


# ---- main model file ---------------------------------------------------------

def main_file(deg_int=3, deg_sv=(2, 1, 0), epoch=2005.0, imfby=(0.2, -0.1), sm_fac=1.5,
              sm_deg=3, gsm_deg=3, comment=True, shuffle=False, seed=1):
    rng = random.Random(seed)
    out = []
    if comment:
        out.append("# orvik fuzz seed model")
    if epoch is not None:
        out += ["Epoch:", fmt(epoch)]
    if imfby is not None:
        out += ["IMF-By", "%s %s" % (fmt(imfby[0]), fmt(imfby[1]))]
    if sm_fac is not None:
        out += ["SM-Fac", fmt(sm_fac)]
    for code, deg in (("SM-Ext", sm_deg), ("GSM-Ex", gsm_deg)):
        if deg is None:
            continue
        out += [code, str(deg)]
        for n in range(1, min(deg, 3) + 1):
            out.append(" ".join(fmt(round(rng.uniform(-5, 5), 3)) for _ in range(2 * n + 1)))
    out.append("Intern  internal field")
    out.append("   deg_int deg_1st deg_2nd deg_3rd")
    out.append("%d %d %d %d" % ((deg_int,) + tuple(deg_sv)))
    out.append("  n  m      g      h     gs     hs    gss    hss   gsss   hsss")
    out.append("-" * 40)
    lines = []
    for n in range(1, deg_int + 1):
        for m in range(0, n + 1):
            a = 30000.0 / n ** 3
            vals = [round(a * rng.uniform(-1, 1), 4) for _ in range(8)]
            if m == 0:
                vals[1::2] = [0, 0, 0, 0]
            lines.append("%d %d " % (n, m) + " ".join(fmt(v) for v in vals))
    if shuffle:
        rng.shuffle(lines)
    out += lines
    return "\n".join(out) + "\n"


# ---- rotation files ----------------------------------------------------------

def rot_records(deg_ext, deg_day, nann, seed, descending=False):
    rng = random.Random(seed)
    out = []
    days = list(range(-deg_day, deg_day + 1))
    if descending:
        days.reverse()
    for n in range(1, deg_ext + 1):
        for i1 in range(2 * n + 1):
            for i2 in range(2 * n + 1):
                for md in days:
                    vals = []
                    for a in range(nann):
                        base = 1.0 if (i1 == i2 and md == 0 and a == nann // 2) else 0.0
                        vals.append(fmt(round(base + 0.05 * rng.uniform(-1, 1), 6)))
                    out.append("%d %d %d %d %s" % (n, i2m(i1), i2m(i2), md, " ".join(vals)))
    return out


def sm_file(deg_ext=3, deg_day=1, seed=1, descending=False, header=None):
    head = header if header is not None else "%d %d   deg_ext deg_day" % (deg_ext, deg_day)
    out = ["SM rotation coefficients (fuzz seed)", head, "fday", "   n  msm mgeo   md   c"]
    out += rot_records(deg_ext, deg_day, 1, seed, descending)
    return "\n".join(out) + "\n"


def gsm_file(deg_ext=3, deg_day=1, deg_ann=1, seed=2, header=None):
    head = header if header is not None else "%d %d %d   deg_ext deg_day deg_ann" % (
        deg_ext, deg_day, deg_ann)
    out = ["GSM rotation coefficients (fuzz seed)", head, "fday", "   n mgsm mgeo   md   c(ma)"]
    out += rot_records(deg_ext, deg_day, 2 * deg_ann + 1, seed)
    return "\n".join(out) + "\n"


# ---- commands ----------------------------------------------------------------

COMMAND_SEEDS = {
    "degree_range": ["DEGREE 1 14", "DEGREE 14,1", "DEGREE=1/14", "DEGREE_1-14"],
    "degree_fix": ["DEGREE 0 10", "DEGREE 5 200", "DEGREE 150 200", "DEGREE -3 -1"],
    "degree_reset": ["DEGREE 2 3", "DEGREE RESET", "DEGREE_RESET", "DEGREERESET"],
    "degree_illegal": ["DEGREE 5", "DEGREE 5 ", "DEGREE", "DEGREE 5 x", "DEGREE0 5"],
    "degree_big": ["DEGREE 2147483647 -2147483648", "DEGREE 99999999999 1", "DEGREE +3 +4"],
    "no_all": ["NO SM", "NO GSM_IND", "NO GSM_IMFBY_IND", "NO GSM", "NO IMFBY", "NO EST_FAC",
               "NO EST", "NO IST"],
    "no_odd": ["NO IMFBY_IND", "NO EST_FACX", "NO SMOOTH", "NOSM", "no sm", "NO XYZ", "NO_SM"],
    "reset_all": ["NO SM", "NO GSM", "RESET SM", "RESET GSM_IND", "RESET GSM", "RESET IMFBY_IND",
                  "RESET IMFBY", "RESET EST_FAC", "RESET EST", "RESET IST"],
    "reset_odd": ["RESET GSM_IMFBY_IND", "RESET_SM", "RESETSM", "RESET"],
    "verbose": ["VERBOSE ON", "VERBOSE_OFF", "VERBOSE YES", "", "VERBOSE_ON"],
    "mixed": ["VERBOSE ON", "DEGREE 3 5", "NO SM", "NO EST", "RESET EST", "NO GSM_IND",
              "DEGREE RESET", "RESET SM"],
}


# ---- record patches ----------------------------------------------------------

def record_head(deg_int=13, deg_sv=8, ext=3, imf=1, estfac=1, verbose=0):
    control = [deg_int, deg_sv, deg_sv, deg_sv, ext, ext, 1, 1, ext, ext, imf, imf, estfac, 1,
               deg_int]
    default = list(control)
    for k in (6, 7, 13, 14):
        default[k] = 0
    ints = control + default + [verbose, imf, ext, ext, deg_int, deg_sv, deg_sv, deg_sv]
    return struct.pack("<38i", *ints) + struct.pack("<d", 5 * 365.25)


def record_rot(sm=(3, 6), gsm=(3, 6, 6)):
    ne = sm[0] * (sm[0] + 2)
    nsm = ne * ne * (2 * sm[1] + 1)
    ng = gsm[0] * (gsm[0] + 2)
    ngsm = ng * ng * (2 * gsm[1] + 1) * (2 * gsm[2] + 1)
    return struct.pack("<7i", sm[0], sm[1], nsm, gsm[0], gsm[1], gsm[2], ngsm)


def patch(offset, data):
    return struct.pack("<IB", offset, len(data)) + data


def record_seeds():
    seeds = {"empty": b""}
    seeds["same_head"] = record_head()
    seeds["same_all"] = record_head() + record_rot()
    seeds["deg_120"] = record_head(deg_int=120, deg_sv=20) + record_rot()
    seeds["deg_121"] = record_head(deg_int=121) + record_rot()
    seeds["deg_neg"] = record_head(deg_int=-1) + record_rot()
    seeds["sv_21"] = record_head(deg_sv=21) + record_rot()
    seeds["ext_4"] = record_head(ext=4) + record_rot()
    seeds["rot_4_7"] = record_head() + record_rot((4, 7), (4, 7, 7))
    seeds["rot_small"] = record_head() + record_rot((1, 0), (2, 1, 0))
    seeds["verbose"] = record_head(verbose=1) + record_rot()
    nan = struct.pack("<d", float("nan"))
    inf = struct.pack("<d", float("inf"))
    # ref_day (offset 152), then g[0] at 152 + 8*(1 + 3 + 1 + 15 + 15).
    g0 = 152 + 8 * 35
    seeds["nan_ref_day"] = record_head() + record_rot() + patch(152, nan)
    seeds["inf_g"] = record_head() + record_rot() + patch(g0, inf) + patch(g0 + 8 * 200, nan)
    return seeds


# ---- SHC and COF model files --------------------------------------------------

def shc_file(nmin=1, nmax=3, epochs=(2000.0, 2005.0, 2010.0), order=2, seed=7, comment=True,
             step=1, header=7):
    rnd = random.Random(seed)
    lines = ["# test model", "# second comment"] if comment else []
    head = "%d %d %d" % (nmin, nmax, len(epochs))
    if header >= 5:
        head += " %d %d" % (order, step)
    if header == 7:
        head += " %s %s" % (fmt(epochs[0]), fmt(epochs[-1]))
    lines.append(head)
    lines.append(" " + " ".join(fmt(e) for e in epochs))
    for n in range(nmin, nmax + 1):
        for m in [0] + [s * k for k in range(1, n + 1) for s in (1, -1)]:
            vals = [round(rnd.uniform(-3e4, 3e4) / n ** 3, 2) for _ in epochs]
            lines.append("%2d %3d " % (n, m) + " ".join(fmt(v) for v in vals))
    return "\n".join(lines) + "\n"


def cof_file(nmax=3, sv=2, seed=8, epoch=2025.0):
    rnd = random.Random(seed)
    lines = ["    %s TEST-%d 11/13/2024" % (fmt(epoch), nmax)]
    for n in range(1, nmax + 1):
        for m in range(0, n + 1):
            g, h = rnd.uniform(-3e4, 3e4) / n ** 3, (rnd.uniform(-3e4, 3e4) / n ** 3 if m else 0)
            dg, dh = (rnd.uniform(-20, 20), rnd.uniform(-20, 20) if m else 0) if n <= sv else (0, 0)
            lines.append("%3d %3d %10.1f %10.1f %10.1f %10.1f" % (n, m, g, h, dg, dh))
    lines += ["9" * 48, "9" * 48]
    return "\n".join(lines) + "\n"


def import_seeds():
    return {
        "shc_small": shc_file(),
        "shc_one_epoch": shc_file(nmax=2, epochs=(2020.0,), order=1),
        "shc_nmin2": shc_file(nmin=2, nmax=3, epochs=(1990.0, 1995.0)),
        "shc_order3": shc_file(order=3),
        "shc_truncated": shc_file()[:-25],
        "shc_dup": shc_file(nmax=1).replace(" 1   1 ", " 1   0 ", 1),
        "shc_order6": shc_file(nmax=2, epochs=tuple(2000.0 + 0.1 * k for k in range(11)), order=6,
                               step=5, header=5),
        "shc_blocks": shc_file(nmax=2, epochs=(2000.0, 2000.5, 2001.0, 2001.5, 2002.0), order=3,
                               step=2)
        + shc_file(nmin=3, nmax=4, epochs=(2001.0,), order=1, step=0, header=3, comment=False),
        "shc_cr": shc_file(order=4, step=3, epochs=tuple(1990.0 + k for k in range(7))).replace(
            "\n", "\r"),
        "cof_small": cof_file(),
        "cof_deg8": cof_file(nmax=8, sv=8),
        "cof_no_end": cof_file(nmax=2).replace("9" * 48 + "\n", ""),
        "cof_missing": cof_file(nmax=3).replace("\n  3   1 ", "\n  3   5 ", 1),
    }


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")

    mains = {
        "full": main_file(),
        "shuffled": main_file(deg_int=4, shuffle=True, seed=3),
        "intern_only": main_file(deg_int=2, deg_sv=(1, 0, 0), epoch=None, imfby=None,
                                 sm_fac=None, sm_deg=None, gsm_deg=None, comment=False),
        "low_ext": main_file(deg_int=1, deg_sv=(1, 1, 1), sm_deg=1, gsm_deg=2, epoch=2010.0),
        "big_ext_deg": main_file(deg_int=2, sm_deg=5, gsm_deg=-1),
        "epoch_bad": main_file(deg_int=1, epoch=2010.5),
        "deg_int_121": main_file(deg_int=1).replace("\n1 2 1 0\n", "\n121 2 1 0\n"),
        "sv_21": main_file(deg_int=1).replace("\n1 2 1 0\n", "\n1 21 1 0\n"),
        "bad_code": main_file(deg_int=1).replace("Intern  internal", " #Intern internal"),
        "repeat": "SM-Ext\n3\n1 2 3\n4 5 6 7 8\n9 10 11 12 13 14 15\nSM-Ext\n1\n-1 -2 -3\n"
                  "Epoch: 1999\n2001.5\nInternal\nx\n1 1 0 0\n\n\n1 0 -29000 0 10 0 0 0 0 0\n"
                  "1 1 -1500 4800 5 -20 0 0 0 0\n",
        "bad_nm": "Intern\n\n2 2 2 2\n\n\n1 5 1 1 1 1 1 1 1 1\n-3 0 1 1 1 1 1 1 1 1\n"
                  "2 -2 1 1 1 1 1 1 1 1\n0 0 1 1 1 1 1 1 1 1\n2 1 1 1 1 1 1 1 1 1\n",
        "truncated": main_file(deg_int=3)[:-60],
        "hexfloat": "Epoch:\n0x1.f4ap+10\nIntern\n\n1 1 1 1\n\n\n1 0 0x1p14 nan inf -inf 1e308 "
                    "1e-320 0 0\n1 1 1 2 3 4 5 6 7 8\n",
        # Malformed numbers, a duplicated coefficient line, a byte-order mark.
        "fortran_exponent": main_file(deg_int=2).replace("SM-Fac\n1.5\n", "SM-Fac\n1.5D+00\n"),
        "int_as_real": main_file(deg_int=1).replace("\n1 2 1 0\n", "\n1 2.0 1 0\n"),
        "duplicate_line": "Intern\n\n2 0 0 0\n\n\n1 0 -29000 0 0 0 0 0 0 0\n"
                          "1 0 -29000 0 0 0 0 0 0 0\n2 0 1 0 0 0 0 0 0 0\n"
                          "2 1 1 1 0 0 0 0 0 0\n2 2 1 1 0 0 0 0 0 0\n",
        "bom": "\ufeff" + main_file(deg_int=1, comment=False),
    }
    for name, text in mains.items():
        write(os.path.join(out, "main_reader", name), text)

    sms = {
        "small": sm_file(),
        "day0": sm_file(deg_ext=1, deg_day=0),
        "full": sm_file(deg_ext=3, deg_day=6, seed=4),
        "descending": sm_file(deg_ext=1, deg_day=2, descending=True),
        "day7": sm_file(deg_ext=1, deg_day=0, header="3 7"),
        "deg2_day22": sm_file(deg_ext=1, deg_day=0, header="2 22"),
        "truncated": sm_file(deg_ext=2, deg_day=1)[:-40],
        "extra_text": sm_file(deg_ext=1, deg_day=0).replace("\n1 0 0 0 ", "\n1 0 0 0 1.0 junk # "),
        "extra_value": sm_file(deg_ext=1, deg_day=0).replace("\n1 0 0 0 ", "\n1 0 0 0 1.0 "),
        "gsm_as_sm": gsm_file(deg_ext=1, deg_day=0, deg_ann=1),
        "malformed_value": sm_file(deg_ext=1, deg_day=0).replace("\n1 0 0 0 ", "\n1 0 0 0 2.5D-05 "),
    }
    for name, text in sms.items():
        write(os.path.join(out, "sm_reader", name), text)

    gsms = {
        "small": gsm_file(),
        "ann0": gsm_file(deg_ext=2, deg_day=1, deg_ann=0),
        "day0_ann2": gsm_file(deg_ext=1, deg_day=0, deg_ann=2),
        "ann7": gsm_file(deg_ext=1, deg_day=0, deg_ann=0, header="3 6 7"),
        "neg": gsm_file(deg_ext=1, deg_day=0, deg_ann=0, header="-1 0 0"),
        "truncated": gsm_file(deg_ext=1, deg_day=1, deg_ann=1)[:-30],
        "header_below_records": gsm_file(deg_ext=1, deg_day=0, deg_ann=1,
                                         header="1 0 0   deg_ext deg_day deg_ann"),
    }
    for name, text in gsms.items():
        write(os.path.join(out, "gsm_reader", name), text)

    for name, cmds in COMMAND_SEEDS.items():
        write(os.path.join(out, "commands", name), "\n".join(cmds))

    for name, data in record_seeds().items():
        write(os.path.join(out, "record_bytes", name), data)

    for name, text in import_seeds().items():
        write(os.path.join(out, "model_import", name), text)


if __name__ == "__main__":
    main()
