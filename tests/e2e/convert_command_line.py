#!/usr/bin/python3
# The command line's own answers, with no display:
#   convert_command_line.py NESTWICK SAMPLES WORK
# "-help" lists every key with its values (the output types of "-c", the
# attachment options of "-attach"); "-combine" without "-c" is refused with
# exit code 2 and writes nothing; a combined file that can not be written
# counts no file converted and exits 1; "-attach aotAttachPDF" embeds the
# attachments and keeps their list in the header, which "-attachinfo:off"
# removes; "-attach aotConvertDocuments" merges the attached PDF even without
# the list or saving. Prints each failed check and exits 1 when there is one.
import os
import re
import shutil
import subprocess
import sys

from e2echecks import check, failures, headless_env

NESTWICK, SAMPLES, WORK = sys.argv[1:4]
ENV = headless_env(os.path.join(WORK, "config"))
# Its attachments: a PDF of one page among other documents.
DOCUMENTS = os.path.join(SAMPLES, "documents.eml")
ATTACH_OPTIONS = ["aotSave", "aotAttachPDF", "aotInfo", "aotUnpack", "aotEmbedImages", "aotFitImages",
                  "aotConvertMsg", "aotSeparateMsg", "aotZipOriginal", "aotConvertDocuments",
                  "aotSeparateDocuments", "aotAttachesFirst", "aotOneAttachPerMail", "aotManualSelect"]


def run(*args):
    result = subprocess.run([NESTWICK, *args], env=ENV, capture_output=True, text=True, errors="replace",
                            timeout=300)
    return result.returncode, result.stdout + result.stderr


def pdf_text(pdf):
    return subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                          errors="replace").stdout


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace").stdout
    found = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(found.group(1)) if found else 0


def embedded_files(pdf):
    listing = subprocess.run(["pdfdetach", "-list", pdf], capture_output=True, text=True, errors="replace").stdout
    found = re.match(r"(\d+) embedded files", listing)
    return int(found.group(1)) if found else 0


def check_help():
    code, text = run("-help")
    check(code == 0, "-help exit code %d" % code)
    keys = re.findall(r"^  -(\S+?)(?:\[:off\])?\s", text, re.M)
    for key in ("c", "attach", "attachinfo", "fontembedding", "combine", "fo"):
        check(key in keys, "-help does not list -%s:\n%s" % (key, text))
    values = re.findall(r"^      (\S+) - ", text, re.M)
    for value in ["html", "pdf", "pdfa", "eml"] + ATTACH_OPTIONS:
        check(value in values, "-help does not list the value %s" % value)


def sources():
    folder = os.path.join(WORK, "in")
    os.makedirs(folder)
    for name in ("plain.eml", "html.eml"):
        shutil.copy(os.path.join(SAMPLES, name), folder)
    return folder


def check_combine(folder):
    out = os.path.join(WORK, "combine")
    code, log = run(folder, os.path.join(out, "all.pdf"), "-combine")
    check(code == 2, "-combine without -c: exit code %d:\n%s" % (code, log))
    check("-c" in log, "-combine without -c does not say why:\n" + log)
    check(not os.path.exists(out), "-combine without -c wrote " + out)
    # A file where the combined file's folder would be: nothing can be written there.
    blocked = os.path.join(WORK, "blocked")
    with open(blocked, "w") as f:
        f.write("not a folder\n")
    code, log = run(folder, os.path.join(blocked, "all.pdf"), "-c", "pdf", "-combine")
    check(code == 1, "combining into a folder that can not be written: exit code %d:\n%s" % (code, log))
    check("0 of 2 files converted" in log, "combining into a folder that can not be written: the count:\n" + log)


def convert_documents(name, *keys):
    out = os.path.join(WORK, name)
    code, log = run(DOCUMENTS, out + "/", "-c", "pdf", *keys)
    check(code == 0, "%s: exit code %d:\n%s" % (" ".join(keys), code, log))
    pdf = os.path.join(out, "documents.pdf")
    if not check(os.path.isfile(pdf), "%s: no PDF: %s" % (" ".join(keys), log)):
        return None
    return pdf


def check_attach():
    plain = convert_documents("plain")
    pages = pdf_pages(plain) if plain else 0
    pdf = convert_documents("attach-pdf", "-attach", "aotAttachPDF")
    if pdf:
        check("Attachments:" in pdf_text(pdf), "-attach aotAttachPDF dropped the attachment list")
        check(embedded_files(pdf) > 0, "-attach aotAttachPDF embedded no file")
    pdf = convert_documents("attach-pdf-unlisted", "-attach", "aotAttachPDF", "-attachinfo:off")
    if pdf:
        check("Attachments:" not in pdf_text(pdf), "-attachinfo:off kept the attachment list")
        check(embedded_files(pdf) > 0, "-attach aotAttachPDF -attachinfo:off embedded no file")
    pdf = convert_documents("merge", "-attach", "aotConvertDocuments", "-attachinfo:off")
    if pdf:
        check(pdf_pages(pdf) > pages, "-attach aotConvertDocuments merged nothing: %d pages" % pdf_pages(pdf))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
check_help()
check_combine(sources())
check_attach()
sys.exit(1 if failures else 0)
