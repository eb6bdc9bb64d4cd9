#!/usr/bin/python3
# The sample folder through the command-line converter, with no display:
#   convert_sample_outputs.py NESTWICK SAMPLES WORK
# - Pages: the messages of SAMPLES (all but the contact card, which is no
#   message) to TIFF and to PDF: one TIFF per message, with as many pages
#   (tiffinfo) as the message's PDF (pdfinfo), each at the job's default
#   resolution, and no other output.
# - Attachments: every-format.eml to PDF with its attachments listed and
#   written beside it: each attachment's name stands in the PDF's text
#   (pdftotext), and each is written in the message's folder with the bytes of
#   its part as python3's email package decodes it; nothing else is written.
# Prints each failed check and exits 1 when there is one.
import email
import email.policy
import os
import re
import shutil
import subprocess
import sys

from e2echecks import check, failures, headless_env

NESTWICK, SAMPLES, WORK = sys.argv[1:4]
CONTACT = "contact.vcf"
EVERY_FORMAT = "every-format.eml"
# The resolution of a TIFF job that sets none.
DEFAULT_DPI = 300
# Lists the attachments on the page and writes them beside it.
LIST_AND_SAVE = "aotInfo,aotSave,aotSeparateDocuments"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=600, **kw)


def convert(source, kind, step, extra=()):
    """Converts the folder into WORK/<step>/; the converter must succeed."""
    out = os.path.join(WORK, step)
    os.makedirs(out)
    result = run([NESTWICK, source, out + "/", "-c", kind, "-fo", *extra],
                 env=headless_env(os.path.join(WORK, "config-" + step)))
    check(result.returncode == 0, "%s: exit code %d:\n%s%s" % (step, result.returncode, result.stdout, result.stderr))
    return out


def only_outputs(out, expected, step):
    """The output folder holds exactly the expected names."""
    found, expected = set(os.listdir(out)), set(expected)
    check(found == expected, "%s: outputs missing %r, unexpected %r" % (step, sorted(expected - found),
                                                                        sorted(found - expected)))


def pdf_pages(path):
    info = run(["pdfinfo", path])
    pages = re.search(r"^Pages:\s+(\d+)$", info.stdout, re.M)
    check(info.returncode == 0 and pages, "pdfinfo %s: %s%s" % (path, info.stdout, info.stderr))
    return int(pages.group(1)) if pages else -1


def check_pages():
    source = os.path.join(WORK, "in")
    shutil.copytree(SAMPLES, source, ignore=shutil.ignore_patterns(CONTACT))
    bases = [os.path.splitext(name)[0] for name in sorted(os.listdir(source))]
    pdf = convert(source, "pdf", "pdf")
    tiff = convert(source, "tiff", "tiff")
    only_outputs(pdf, [base + ".pdf" for base in bases], "pdf")
    only_outputs(tiff, [base + ".tiff" for base in bases], "tiff")
    for base in bases:
        pdf_path, tiff_path = os.path.join(pdf, base + ".pdf"), os.path.join(tiff, base + ".tiff")
        if not check(os.path.isfile(pdf_path) and os.path.isfile(tiff_path), "%s: no PDF or no TIFF" % base):
            continue
        pages = pdf_pages(pdf_path)
        info = run(["tiffinfo", tiff_path])
        check(info.returncode == 0, "tiffinfo %s: %s" % (tiff_path, info.stderr))
        directories = info.stdout.count("TIFF Directory at offset")
        check(pages > 0 and directories == pages, "%s: %d TIFF pages, %d PDF pages" % (base, directories, pages))
        resolutions = re.findall(r"Resolution: (.*)", info.stdout)
        expected = "%d, %d pixels/inch" % (DEFAULT_DPI, DEFAULT_DPI)
        check(len(resolutions) == directories and set(resolutions) <= {expected},
              "%s: resolutions %r, expected %r on each page" % (base, resolutions, expected))


def check_attachments():
    source = os.path.join(WORK, "attach-in")
    os.makedirs(source)
    shutil.copy(os.path.join(SAMPLES, EVERY_FORMAT), source)
    with open(os.path.join(source, EVERY_FORMAT), "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    parts = {part.get_filename(): part.get_payload(decode=True) for part in msg.iter_attachments()}
    # Names apart, the sample's eighteen attachments at least.
    check(len(parts) == len(list(msg.iter_attachments())) >= 18, "%s: attachments %r" % (EVERY_FORMAT, sorted(parts)))
    out = convert(source, "pdf", "attach", ("-attach", LIST_AND_SAVE))
    base = os.path.splitext(EVERY_FORMAT)[0]
    only_outputs(out, [base + ".pdf", base], "attach")
    pdf = os.path.join(out, base + ".pdf")
    if check(os.path.isfile(pdf), "attach: no " + pdf):
        text = run(["pdftotext", "-enc", "UTF-8", pdf, "-"]).stdout
        for name in parts:
            check(re.search(r"(?<!\S)%s(?!\S)" % re.escape(name), text), "attach: %r not in the PDF's text" % name)
    folder = os.path.join(out, base)
    if not check(os.path.isdir(folder), "attach: no folder of attachments " + folder):
        return
    only_outputs(folder, parts, "attach " + base)
    for name, data in parts.items():
        path = os.path.join(folder, name)
        if check(os.path.isfile(path), "attach: %s not written" % name):
            with open(path, "rb") as f:
                written = f.read()
            check(written == data, "attach: %s holds %d bytes unlike its part's %d" % (name, len(written), len(data)))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
check_pages()
check_attachments()
print("%d failed checks" % len(failures))
sys.exit(1 if failures else 0)
