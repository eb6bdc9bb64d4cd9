#!/usr/bin/python3
# Rich-text messages whose RTF gives lengths and sizes at the largest number
# through the command-line converter to PDF, with no display:
#   convert_rtf_lengths.py NESTWICK MAKE_SAMPLE_MSGS WORK
# Each message (written by our own MSG writer, make_sample_msgs --rtf-body)
# gives one such keyword; it must convert, and its PDF hold the texts of its
# row and the paragraph after it (pdftotext) on at most four pages (pdfinfo):
# a length kept within 22 inches spans three pages.
# Prints each failed check and exits 1 when there is one.
import os
import re
import shutil
import subprocess
import sys

from e2echecks import check, failures, headless_env

NESTWICK, MAKE_MSG, WORK = sys.argv[1:4]
LARGEST = "2147483647"
PNG = ("89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da63f8cfc040"
       "126218d530aa61f86a000090f9ff01f2eee8570000000049454e44ae426082")


def body(row_words="", between=""):
    """A one-row table of two cells, the row's words given, then 'between' and a paragraph 'after'."""
    return ("{\\rtf1\\trowd" + row_words + "\\cellx2000\\cellx4000\\pard\\intbl cell one\\cell cell two\\cell\\row"
            "\\pard " + between + "after\\par}")


# name, RTF body; each PDF holds both cells and "after" on at most four pages
CASES = [
    ("cell-gap", body("\\trgaph" + LARGEST)),
    ("row-height", body("\\trrh" + LARGEST)),
    ("picture-goal", body(between="{\\pict\\pngblip\\picw16\\pich16\\picwgoal" + LARGEST + "\\pichgoal" + LARGEST +
                               " " + PNG + "}\\par ")),
    ("font-size", body(between="{\\fs" + LARGEST + " A}\\par ")),
]
TEXTS = ["cell one", "cell two", "after"]
MOST_PAGES = 4

def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)


shutil.rmtree(WORK, ignore_errors=True)
for name, rtf in CASES:
    src = os.path.join(WORK, name, "in")
    out = os.path.join(WORK, name, "out")
    os.makedirs(src)
    os.makedirs(out)
    made = subprocess.run([MAKE_MSG, "--rtf-body", os.path.join(src, name + ".msg"), name], input=rtf.encode(),
                          capture_output=True)
    if not check(made.returncode == 0, "%s: make_sample_msgs: %s" % (name, made.stderr.decode(errors="replace"))):
        continue
    result = run([NESTWICK, src, out + "/", "-c", "pdf", "-fo"], env=headless_env(os.path.join(WORK, name, "config")),
                 timeout=600)
    log = result.stdout + result.stderr
    check(result.returncode == 0, "%s: exit code %d:\n%s" % (name, result.returncode, log))
    pdf = os.path.join(out, name + ".pdf")
    if not check(os.path.isfile(pdf), "%s: no PDF in %s:\n%s" % (name, os.listdir(out), log)):
        continue
    text = run(["pdftotext", "-enc", "UTF-8", pdf, "-"]).stdout
    for wanted in TEXTS:
        check(wanted in text, "%s: the PDF does not hold %r:\n%s" % (name, wanted, text[:2000]))
    info = run(["pdfinfo", pdf]).stdout
    pages = re.search(r"^Pages:\s+(\d+)", info, re.M)
    check(pages and int(pages.group(1)) <= MOST_PAGES, "%s: more than %d pages:\n%s" % (name, MOST_PAGES, info))
sys.exit(1 if failures else 0)
