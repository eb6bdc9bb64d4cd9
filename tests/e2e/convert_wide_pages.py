#!/usr/bin/python3
# Messages whose body is wider than the page, through the command-line
# converter to PDF:  convert_wide_pages.py NESTWICK WORK
# An HTML body holding a 1,400 px table after a first paragraph, and one whose
# 3,000 px table stands after two pages of text: every cell's text is in the
# PDF (pdftotext), on landscape paper, and no page draws beyond its page box.
# Prints each failed check and exits 1 when there is one.
import email.message
import email.policy
import os
import shutil
import subprocess
import sys

from e2echecks import check, drawn_outside_pages, failures, headless_env

NESTWICK, WORK = sys.argv[1:3]
IN = os.path.join(WORK, "in")
OUT = os.path.join(WORK, "out")


def table(name, width, cells=10):
    row = "".join('<td style="width: %dpx">%s%dcell</td>' % (width // cells, name, i) for i in range(cells))
    return '<table border="1" style="width: %dpx"><tr>%s</tr></table>' % (width, row)


# name: (the cells' prefix, the body)
BODIES = {
    "wide-table": ("hop", "<p>The hops of the report:</p>" + table("hop", 1400)),
    "late-table": ("late", "".join("<p>Paragraph %d of the letter.</p>" % i for i in range(90)) + table("late", 3000)),
}

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(IN)
os.makedirs(OUT)
for name, (_, body) in BODIES.items():
    message = email.message.EmailMessage(policy=email.policy.SMTP)
    message["From"] = "Ann <ann@example.org>"
    message["To"] = "Bob <bob@example.org>"
    message["Subject"] = "A wide body"
    message["Date"] = "Mon, 6 May 2024 09:30:00 +0000"
    message.set_content("<html><body>%s</body></html>" % body, subtype="html")
    with open(os.path.join(IN, name + ".eml"), "wb") as f:
        f.write(message.as_bytes())

result = subprocess.run([NESTWICK, IN, OUT + "/", "-c", "pdf", "-fo"], env=headless_env(os.path.join(WORK, "config")),
                        capture_output=True, text=True, errors="replace", timeout=300)
log = result.stdout + result.stderr
check(result.returncode == 0, "exit code %d:\n%s" % (result.returncode, log))
for name, (prefix, _) in BODIES.items():
    pdf = os.path.join(OUT, name + ".pdf")
    if not check(os.path.isfile(pdf), "%s: no PDF:\n%s" % (name, log)):
        continue
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True).stdout
    missing = [i for i in range(10) if "%s%dcell" % (prefix, i) not in text]
    check(not missing, "%s: cells %s not in the PDF text" % (name, missing))
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    check("842 x 595 pts" in info, "%s: not on landscape paper:\n%s" % (name, info))
    cut = drawn_outside_pages(pdf, os.path.join(WORK, "outside", name))
    check(not cut, "%s: pages %s draw beyond their page box" % (name, cut))
sys.exit(1 if failures else 0)
