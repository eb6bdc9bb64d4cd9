# What the end-to-end scripts share: failed checks are printed and counted, and
# the converter runs without a display under a configuration folder of its own.
import os
import re
import subprocess

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return ok


def headless_env(config_home):
    """The environment without a display, its settings kept in config_home."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = config_home
    return env


# Room added around each page to see what is drawn beyond its edges, in points.
OUTSIDE_ROOM = 360
# Resolution of that look, in dots per inch, and the grey below which a dot
# counts as drawn.
OUTSIDE_DPI = 18
OUTSIDE_INK = 250


def read_pgm(path):
    """(width, height, bytes) of a binary 8-bit PGM file."""
    with open(path, "rb") as f:
        data = f.read()
    fields = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():fields.end() + width * height]


def drawn_outside_pages(pdf, work):
    """The pages (from 1) of the PDF that draw anything beyond their page box:
    each page box is widened by OUTSIDE_ROOM on every side (qpdf --qdf, then
    fix-qdf) and drawn by pdftoppm; a dot of ink in the added room is content
    the page cuts off."""
    os.makedirs(work, exist_ok=True)
    qdf = os.path.join(work, "expanded.qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, qdf], check=True, capture_output=True)
    with open(qdf, "rb") as f:
        data = f.read()

    def widen(match):
        left, bottom, right, top = (float(v) for v in match.group(1).split())
        r = OUTSIDE_ROOM
        return b"/MediaBox [ %g %g %g %g ]" % (left - r, bottom - r, right + r, top + r)

    data = re.sub(rb"/MediaBox\s*\[\s*([-\d.\s]+?)\s*\]", widen, data)
    data = re.sub(rb"/CropBox\s*\[[^\]]*\]", b"", data)
    with open(qdf, "wb") as f:
        f.write(data)
    fixed = os.path.join(work, "expanded.pdf")
    with open(fixed, "wb") as f:
        subprocess.run(["fix-qdf", qdf], check=True, stdout=f)
    prefix = os.path.join(work, "page")
    subprocess.run(["pdftoppm", "-r", str(OUTSIDE_DPI), "-gray", fixed, prefix], check=True, capture_output=True)
    # One dot of slack: the page's own edge is anti-aliased into the room.
    room = int(OUTSIDE_ROOM * OUTSIDE_DPI / 72) - 1
    cut = []
    for name in sorted(n for n in os.listdir(work) if n.startswith("page") and n.endswith(".pgm")):
        width, height, dots = read_pgm(os.path.join(work, name))
        for y in range(height):
            row = dots[y * width:(y + 1) * width]
            inside = room <= y < height - room
            outside = row if not inside else row[:room] + row[width - room:]
            if min(outside, default=255) < OUTSIDE_INK:
                cut.append(int(re.search(r"(\d+)\.pgm$", name).group(1)))
                break
    return cut
