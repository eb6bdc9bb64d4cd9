#!/usr/bin/python3
# A message with a BMP attached whose header claims 16384 x 8191 pixels over
# 64 bytes, through the command-line converter to PDF with its pictures
# embedded:  convert_huge_bmp.py NESTWICK WORK
# The picture guard refuses the picture, so it stays an ordinary attachment:
# the conversion exits 0, its log names the picture, and the PDF holds no
# picture of that size (pdfimages -list). Prints each failed check and exits 1
# when there is one.
import email.message
import email.policy
import glob
import os
import shutil
import struct
import subprocess
import sys

from e2echecks import check, failures, headless_env

NESTWICK, WORK = sys.argv[1:3]
IN = os.path.join(WORK, "in")
OUT = os.path.join(WORK, "out")
WIDTH, HEIGHT = 16384, 8191

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(IN)
os.makedirs(OUT)
bmp = struct.pack("<2sIHHI", b"BM", 64, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, 0, 0, 0, 0, 0)
bmp += b"\x7f" * (64 - len(bmp))
message = email.message.EmailMessage(policy=email.policy.SMTP)
message["From"] = "Ann <ann@example.org>"
message["To"] = "Bob <bob@example.org>"
message["Subject"] = "A picture"
message["Date"] = "Mon, 6 May 2024 09:30:00 +0000"
message.set_content("The picture is attached.\n")
message.add_attachment(bmp, maintype="image", subtype="bmp", filename="huge.bmp")
source = os.path.join(IN, "huge-bmp.eml")
with open(source, "wb") as f:
    f.write(message.as_bytes())

result = subprocess.run([NESTWICK, source, OUT + "/", "-c", "pdf", "-attach", "aotEmbedImages", "-fo"],
                        env=headless_env(os.path.join(WORK, "config")), capture_output=True, text=True,
                        errors="replace", timeout=300)
log = result.stdout + result.stderr
check(result.returncode == 0, "exit code %d:\n%s" % (result.returncode, log))
check(any("huge.bmp" in line for line in log.splitlines()), "the log does not name huge.bmp:\n" + log)
outputs = sorted(glob.glob(os.path.join(OUT, "*.pdf")))
if check(len(outputs) == 1, "outputs: %s" % outputs):
    listing = subprocess.run(["pdfimages", "-list", outputs[0]], capture_output=True, text=True, errors="replace").stdout
    sizes = [line.split()[3:5] for line in listing.splitlines()[2:] if len(line.split()) > 4]
    check([str(WIDTH), str(HEIGHT)] not in sizes, "the PDF holds the claimed picture:\n" + listing)
sys.exit(1 if failures else 0)
