#!/usr/bin/python3
# A three-page HTML message through the command-line converter to TIFF, with
# no display:  convert_tiff.py NESTWICK WORK
# The output must be one TIFF of three pages at 300 dpi (tiffinfo) whose
# pages Pillow reads and which hold their text (dark pixels on each page),
# with white paper: no black pixel in any page's margins.
# Prints each failed check and exits 1 when there is one.
import glob
import os
import shutil
import subprocess
import sys

from PIL import Image

from e2echecks import check, failures, headless_env

NESTWICK, WORK = sys.argv[1:3]
IN = os.path.join(WORK, "in")
OUT = os.path.join(WORK, "out")

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(IN)
os.makedirs(OUT)
pages = "".join('<p style="page-break-after: %s">Page %d of the message</p>' % ("always" if i < 3 else "auto", i)
                for i in range(1, 4))
with open(os.path.join(IN, "pages.eml"), "w", newline="") as f:
    f.write("From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Three pages\r\n"
            "Date: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n"
            "<html><body>" + pages + "</body></html>\r\n")

result = subprocess.run([NESTWICK, IN, OUT + "/", "-c", "tiff", "-fo"], env=headless_env(os.path.join(WORK, "config")), capture_output=True, text=True,
                        errors="replace", timeout=600)
check(result.returncode == 0, "exit code %d:\n%s%s" % (result.returncode, result.stdout, result.stderr))
outputs = sorted(glob.glob(os.path.join(OUT, "*")))
if check(len(outputs) == 1 and outputs[0].lower().endswith((".tif", ".tiff")), "outputs: %s" % outputs):
    info = subprocess.run(["tiffinfo", outputs[0]], capture_output=True, text=True, errors="replace").stdout
    check(info.count("TIFF Directory at offset") == 3, "not three pages:\n" + info)
    check(info.count("Resolution: 300, 300 pixels/inch") == 3, "not 300 dpi:\n" + info)
    image = Image.open(outputs[0])
    for page in range(3):
        image.seek(page)
        gray = image.convert("L")
        low, _ = gray.getextrema()
        check(low < 128, "page %d holds no text" % (page + 1))
        # The outer fifth of an inch on every side is paper only.
        band = 60
        width, height = gray.size
        for box in ((0, 0, width, band), (0, height - band, width, height), (0, 0, band, height),
                    (width - band, 0, width, height)):
            check(gray.crop(box).getextrema()[0] == 255, "page %d: ink in the margin %s" % (page + 1, box))
sys.exit(1 if failures else 0)
