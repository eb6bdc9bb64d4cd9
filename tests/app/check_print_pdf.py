#!/usr/bin/python3
# The PDF the window check printed: check_print_pdf.py PDF SUBJECT...
# It passes qpdf --check and pdftotext finds each subject, in the given order
# (the list's order), each on a page of its own.
import subprocess
import sys

pdf, subjects = sys.argv[1], sys.argv[2:]
check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
if check.returncode != 0:
    sys.exit("qpdf --check %s failed:\n%s%s" % (pdf, check.stdout, check.stderr))
text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True, text=True, check=True).stdout
pages = [" ".join(page.split()) for page in text.split("\f")]
found = [next((n for n, page in enumerate(pages) if subject in page), -1) for subject in subjects]
if -1 in found or found != sorted(found) or len(set(found)) != len(found):
    sys.exit("subjects %r on pages %r (0-based, -1: missing) of %s" % (subjects, found, pdf))
print("%d messages on pages %r" % (len(subjects), found))
