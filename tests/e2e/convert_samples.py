#!/usr/bin/python3
# The sample folder through the command-line converter, with no display:
#   convert_samples.py NESTWICK SAMPLES WORK
# Copies SAMPLES and one damaged message into WORK/in, converts the folder to
# PDF (a file per message, and one combined file with a bookmark per message),
# PDF/A, HTML and EML with "nestwick ... -c <type>", and checks each
# output with outside tools (qpdf, poppler-utils, python3's email,
# html.parser and xml.dom). The damaged file must fail on its own: exit code 1, its name
# in the log, every other message converted (a vCard is no message: the log
# says so and it has no output). Then a folder of awkward names and a calendar
# (check_names_and_skips), and a body of cell words after a row end alone to
# PDF and HTML, exit 0 (check_alone), and a numbered list that goes on counting
# after a plain paragraph and in a table cell (check_numbering). Prints each
# failed check and exits 1 when there is one.
import base64
import binascii
import email
import email.message
import email.policy
import html.parser
import urllib.parse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata
import xml.dom.minidom
import xml.parsers.expat

from e2echecks import check, drawn_outside_pages, failures, headless_env

NESTWICK, SAMPLES, WORK = sys.argv[1:4]
IN = os.path.join(WORK, "in")
DAMAGED = "damaged.msg"
CONTACT = "contact.vcf"
# Word order the PDF text must keep: at least this share of the body's words.
WORD_SHARE = 0.98
NEWSLETTER = "newsletter.eml"
# An HTML body kept only as RTF, with Word's style sheet (paragraphs in Calibri
# without margins).
WORD_STYLED = "rtf-html.msg"
# A body kept only as native RTF: text, a link and a PNG picture.
RTF_NATIVE = "rtf-native.msg"
# A body of a cell border given after a row end, before any row definition.
ROW_END = "cell-border-after-row.msg"
# One rich-text list: two items, a plain paragraph, two items, two in a cell.
NUMBERED = "continued-numbering.msg"
NUMBERED_ITEMS = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"]
# Faces a Times request can end in.
TIMES_FACES = re.compile(r"Times|Serif|Roman", re.I)
# The families the PDF writer names without embedding them (outside PDF/A),
# as PDF base-font names: the reader's own copy or its metric twin draws them.
NAMED_ONLY = {"Arial", "CourierNew", "Georgia", "Impact", "LucidaConsole", "Roman", "Symbol", "Tahoma",
              "TimesNewRoman", "Trebuchet", "Verdana", "WingDings"}



def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", **kw)


# ---------------------------------------------------------------- inputs

def prepare_inputs():
    shutil.rmtree(WORK, ignore_errors=True)
    shutil.copytree(SAMPLES, IN)
    # A compound file cut after its header: the MSG reader must refuse it.
    with open(os.path.join(SAMPLES, "outlook.msg"), "rb") as f:
        head = f.read(512 + 100)
    with open(os.path.join(IN, DAMAGED), "wb") as f:
        f.write(head)
    return sorted(n for n in os.listdir(IN) if n not in (DAMAGED, CONTACT))


def read_mime(path):
    """The message python3's email package reads from a source file; None for
    files it cannot read (Outlook, TNEF, vCard)."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".emlx"):
        count, _, rest = data.partition(b"\n")
        data = rest[:int(count)]
    elif not path.endswith(".eml"):
        return None
    return email.message_from_bytes(data, policy=email.policy.default)


class TextOf(html.parser.HTMLParser):
    """The text a browser shows of an HTML body (no head, style or script)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "style", "script", "title"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("head", "style", "script", "title") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)

    def text(self):
        return " ".join(self.parts)


def body_text(msg):
    """The text of the body the page shows: the HTML part when there is one."""
    part = msg.get_body(preferencelist=("html", "plain"))
    if part is None:
        return ""
    content = part.get_content()
    if part.get_content_subtype() == "html":
        parser = TextOf()
        parser.feed(content)
        return parser.text()
    return content


def words(text):
    """Word tokens; each Han, kana or Hangul character is a word of its own,
    since those scripts write no blanks and line breaks may fall anywhere."""
    text = unicodedata.normalize("NFKC", text)
    tokens = []
    for word in re.findall(r"\w+", text):
        run = ""
        for ch in word:
            if unicodedata.name(ch, "").startswith(("CJK", "HIRAGANA", "KATAKANA", "HANGUL")):
                if run:
                    tokens.append(run)
                tokens.append(ch)
                run = ""
            else:
                run += ch
        if run:
            tokens.append(run)
    return [t.casefold() for t in tokens]


def share_in_order(expected, found):
    """The share of the expected words found in the same order in found.
    pdftotext lays out a right-to-left line from left to right (only the
    letters of each run are turned), so there the words count in any order."""
    if not expected:
        return 1.0
    if any(unicodedata.bidirectional(ch) in ("R", "AL") for word in expected for ch in word):
        left = list(found)
        matched = 0
        for word in expected:
            if word in left:
                left.remove(word)
                matched += 1
        return matched / len(expected)
    matched, at = 0, 0
    for word in expected:
        try:
            at = found.index(word, at) + 1
            matched += 1
        except ValueError:
            pass
    return matched / len(expected)


def sender_text(msg):
    addresses = msg["from"].addresses if msg["from"] else ()
    return addresses[0].display_name or addresses[0].addr_spec if addresses else ""


def plain_subject(text):
    return " ".join(text.split())


# ---------------------------------------------------------------- converting

def convert(kind, extra=(), step=None, dest=None):
    """Runs the converter on the input folder into WORK/<step>/ (or dest)."""
    step = step or kind
    out = os.path.join(WORK, step)
    os.makedirs(out, exist_ok=True)
    env = headless_env(os.path.join(WORK, "config-" + step))
    result = run([NESTWICK, IN, dest or out + "/", "-c", kind, "-fo", *extra], env=env, timeout=900)
    log = result.stdout + result.stderr
    with open(os.path.join(WORK, step + ".log"), "w") as f:
        f.write(log)
    check(result.returncode == 1, "%s: exit code %d, expected 1 for the damaged file" % (kind, result.returncode))
    for name in (DAMAGED, CONTACT):
        named = [line for line in log.splitlines() if name in line and not line.startswith("[")]
        check(named, "%s: the log does not name %s:\n%s" % (kind, name, log))
    return out, log


def outputs_by_source(out, sources, ext):
    """Each source's output file; a missing one fails the check."""
    found = {}
    for name in sources:
        path = os.path.join(out, os.path.splitext(name)[0] + ext)
        if check(os.path.isfile(path), "%s: no output %s" % (name, os.path.basename(path))):
            found[name] = path
    for name in (DAMAGED, CONTACT):
        check(not os.path.exists(os.path.join(out, os.path.splitext(name)[0] + ext)),
              "%s left an output in %s" % (name, out))
    return found


# ---------------------------------------------------------------- PDF

def pdf_text(path):
    result = run(["pdftotext", "-enc", "UTF-8", path, "-"])
    check(result.returncode == 0, "pdftotext %s: %s" % (path, result.stderr))
    return result.stdout


def check_pdf_file(name, path, named_only=frozenset()):
    qpdf = run(["qpdf", "--check", path])
    check(qpdf.returncode == 0, "%s: qpdf --check: %s%s" % (name, qpdf.stdout[-2000:], qpdf.stderr))
    fonts = run(["pdffonts", path])
    rows = fonts.stdout.splitlines()[2:]
    check(fonts.returncode == 0 and rows, "%s: pdffonts lists no fonts: %s" % (name, fonts.stderr))
    for row in rows:
        # name type encoding emb sub uni object ID: emb is the fifth field from the end
        fields = row.split()
        family = fields[0].split("+")[-1].split(",")[0]
        check(len(fields) >= 7 and (fields[-5] == "yes" or family in named_only),
              "%s: font not embedded: %s" % (name, row))


def word_boxes(path):
    """(word, top, height) of each word of the PDF, from pdftotext -bbox."""
    result = run(["pdftotext", "-bbox", path, "-"])
    check(result.returncode == 0, "pdftotext -bbox %s: %s" % (path, result.stderr))
    found = re.findall(r'<word xMin="[-\d.]+" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="([-\d.]+)">([^<]*)</word>',
                       result.stdout)
    return [(w, float(top), float(bottom) - float(top)) for top, bottom, w in found]


def check_word_styles(path):
    """The Word style sheet of the body holds: no Times face, paragraphs a line apart."""
    faces = [row.split()[0] for row in run(["pdffonts", path]).stdout.splitlines()[2:] if row.split()]
    times = [f for f in faces if TIMES_FACES.search(f)]
    check(faces and not times, "rtf-html: Times faces in the PDF: %s (all: %s)" % (times, faces))
    boxes = {w: (top, height) for w, top, height in reversed(word_boxes(path))}
    if not check("members" in boxes and "mill" in boxes, "rtf-html: body words not in the PDF: %s" % sorted(boxes)):
        return
    (first, height), (second, _) = boxes["members"], boxes["mill"]
    check(0 < second - first < 1.5 * height,
          "rtf-html: paragraphs %.1f pt apart with words %.1f pt high (double spaced)" % (second - first, height))


def check_pdfs(sources, expected):
    out, _ = convert("pdf", ("-fontembedding", "full"))
    texts = {}
    for name, path in outputs_by_source(out, sources, ".pdf").items():
        check_pdf_file(name, path, NAMED_ONLY)
        cut = drawn_outside_pages(path, os.path.join(WORK, "outside", name))
        check(not cut, "%s: pages %s draw beyond their page box" % (name, cut))
        text = pdf_text(path)
        texts[name] = text
        flat = plain_subject(text)
        exp = expected.get(name)
        if exp is None:
            continue
        check(exp["subject"] in flat, "%s: subject %r not in the PDF text" % (name, exp["subject"]))
        check(exp["sender"] in flat, "%s: sender %r not in the PDF text" % (name, exp["sender"]))
        share = share_in_order(words(exp["body"]), words(text))
        check(share >= WORD_SHARE, "%s: %.1f %% of the body's words in order in the PDF" % (name, share * 100))
    if WORD_STYLED in sources:
        check_word_styles(os.path.join(out, "rtf-html.pdf"))
    if NEWSLETTER in sources:
        listed = run(["pdfimages", "-list", os.path.join(out, "newsletter.pdf")]).stdout.splitlines()[2:]
        sizes = {(int(r.split()[3]), int(r.split()[4])) for r in listed if len(r.split()) > 4}
        for size in ((600, 120), (64, 64)):
            check(size in sizes, "newsletter: picture %dx%d not in pdfimages -list %s" % (size + (sizes,)))
    return texts


def outline(path):
    """The bookmarks of a PDF as (depth, title, page) from qpdf's JSON."""
    result = run(["qpdf", "--json", "--json-key=outlines", path])
    marks = []

    def walk(items, depth):
        for item in items:
            marks.append((depth, item.get("title"), item.get("destpageposfrom1")))
            walk(item.get("kids", []), depth + 1)
    if check(result.returncode == 0, "qpdf --json %s: %s" % (path, result.stderr)):
        walk(json.loads(result.stdout).get("outlines", []), 0)
    return marks


def check_combined(sources):
    dest = os.path.join(WORK, "combined", "all.pdf")
    convert("pdf", ("-combine", "-fontembedding", "full"), step="combined", dest=dest)
    if not check(os.path.isfile(dest), "combined: no " + dest):
        return
    check_pdf_file("combined", dest, NAMED_ONLY)
    marks = outline(dest)
    # One bookmark per message at the deepest level (below those of its folders),
    # named after its file, on pages in the order of the files.
    deepest = max((depth for depth, _, _ in marks), default=0)
    messages = [(title, page) for depth, title, page in marks if depth == deepest]
    check([t for t, _ in messages] == [os.path.splitext(n)[0] for n in sources],
          "combined: bookmarks %r, expected one per message" % messages)
    pages = [p for _, p in messages]
    check(pages == sorted(pages) and len(set(pages)) == len(pages), "combined: bookmark pages %r" % pages)


def check_pdfa(sources):
    out, _ = convert("pdfa")
    for name, path in outputs_by_source(out, sources, ".pdf").items():
        check_pdf_file(name, path)
        qdf = path + ".qdf"
        run(["qpdf", "--qdf", "--object-streams=disable", path, qdf])
        with open(qdf, "rb") as f:
            data = f.read()
        os.remove(qdf)
        check(b"/OutputIntents" in data and b"/GTS_PDFA1" in data, "%s: no PDF/A OutputIntent" % name)
        check(b"/Metadata" in data and b"pdfaid:part" in data, "%s: no XMP metadata with pdfaid:part" % name)


# ---------------------------------------------------------------- HTML

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text, self.pictures, self.links, self.styles, self.tags = [], [], [], [], []
        self.sheets, self.in_sheet = [], False

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        self.in_sheet = tag == "style"
        style = dict(attrs).get("style")
        if style:
            self.styles.append(style)
        if tag == "img":
            self.pictures.append(dict(attrs).get("src") or "")
        if tag == "a":
            self.links.append(dict(attrs).get("href") or "")

    def handle_endtag(self, tag):
        if tag == "style":
            self.in_sheet = False

    def handle_data(self, data):
        self.text.append(data)
        if self.in_sheet:
            self.sheets.append(data)


def check_html(sources, subjects):
    # The body's pictures are written beside the page with the attachments.
    out, _ = convert("html", ("-attach", "aotSave,aotSeparateDocuments"))
    for name, path in outputs_by_source(out, sources, ".html").items():
        page = Page()
        try:
            with open(path, encoding="utf-8") as f:
                page.feed(f.read())
            page.close()
        except (ValueError, UnicodeDecodeError) as e:
            check(False, "%s: the HTML does not parse: %s" % (name, e))
            continue
        subject = subjects.get(name)
        if subject:
            check(subject in plain_subject(" ".join(page.text)), "%s: subject %r not in the HTML" % (name, subject))
        if name == RTF_NATIVE:
            check_rtf_native_page(page)
        if name != NEWSLETTER:
            continue
        pictures = [p for p in page.pictures if not p.startswith("data:")]
        check(len(pictures) >= 2, "newsletter: %d pictures referenced as files: %r" % (len(pictures), page.pictures))
        for src in pictures:
            check("://" not in src and not src.startswith("/") and not src.startswith("cid:"),
                  "newsletter: picture %r not referenced relatively" % src)
            target = os.path.join(os.path.dirname(path), *src.replace("%20", " ").split("/"))
            check(os.path.isfile(target), "newsletter: picture %r not written beside the page" % src)


def check_rtf_native_page(page):
    text = " ".join(page.text)
    for words in ("Engine report", "careful notes", "red warnings", "the engine page", "Caf\u00e9 cr\u00e8me"):
        check(words in text, "%s: %r not in the HTML" % (RTF_NATIVE, words))
    check("https://example.org/engine" in page.links, "%s: the link is not kept: %r" % (RTF_NATIVE, page.links))
    check(any(p.startswith("data:image/png") for p in page.pictures),
          "%s: no PNG picture inline: %r" % (RTF_NATIVE, [p[:40] for p in page.pictures]))
    # Its metafile picture is an SVG document that XML readers accept, its view box
    # spelled as SVG has it.
    svgs = [p for p in page.pictures if p.startswith("data:image/svg+xml;base64,")]
    check(svgs, "%s: no SVG picture inline: %r" % (RTF_NATIVE, [p[:40] for p in page.pictures]))
    for src in svgs:
        try:
            root = xml.dom.minidom.parseString(base64.b64decode(src.split(",", 1)[1])).documentElement
            check(root.getAttribute("viewBox") == "0 0 200 120",
                  "%s: the SVG's viewBox is %r" % (RTF_NATIVE, root.getAttribute("viewBox")))
        except (binascii.Error, xml.parsers.expat.ExpatError) as e:
            check(False, "%s: the SVG picture is no XML: %s" % (RTF_NATIVE, e))
    # The lists are lists (a bulleted one, a numbered one holding a nested one), and the
    # table keeps its merged cells.
    tags = [tag for tag, _ in page.tags]
    check(tags.count("li") == 5 and "ul" in tags and tags.count("ol") == 2,
          "%s: the lists are not ul/ol/li: %r" % (RTF_NATIVE, [t for t in tags if t in ("ul", "ol", "li")]))
    spans = [(attrs.get("colspan"), attrs.get("rowspan")) for tag, attrs in page.tags if tag == "td"]
    check((("2", None) in spans) and ((None, "2") in spans), "%s: no merged cells: %r" % (RTF_NATIVE, spans))
    # The footnote's mark links to its text, written after the body under its anchor; the
    # text box's words stand in the text.
    check("#_footnote0" in page.links, "%s: the footnote mark is no link: %r" % (RTF_NATIVE, page.links))
    check(any(tag == "a" and attrs.get("name") == "_footnote0" for tag, attrs in page.tags),
          "%s: the footnote text has no anchor" % RTF_NATIVE)
    for words in ("Once in spring and once in autumn.", "Boxed remark on safety"):
        check(words in text, "%s: %r not in the HTML" % (RTF_NATIVE, words))
    # The runs' colours and the heading's centring come from the styles the reader added,
    # written once in the page's style sheet.
    for css in ("color: #cc0000", "text-align: center"):
        check(any(css in style for style in page.styles + page.sheets),
              "%s: no style %r: %r" % (RTF_NATIVE, css, page.sheets))


class Markup(html.parser.HTMLParser):
    """The start tags of a page with their attributes, and its text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.text = [], []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, attrs))

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, attrs))

    def handle_data(self, data):
        self.text.append(data)


def png_bytes():
    """A 1 x 1 red PNG."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def check_html_active_content():
    """-c html of a message holding a script, a picture with an onerror
    handler, an iframe and a javascript: link: the page holds none of them,
    as python3's html.parser reads it, while its text and its picture remain;
    the page and the saved picture are created 0666 less the umask."""
    folder = os.path.join(WORK, "active")
    source, out = os.path.join(folder, "in"), os.path.join(folder, "out")
    os.makedirs(source)
    os.makedirs(out)
    msg = email.message.EmailMessage()
    msg["From"] = "Ann <ann@example.org>"
    msg["To"] = "bob@example.org"
    msg["Subject"] = "Active content"
    msg["Date"] = "Sat, 14 Apr 2018 14:01:30 +0000"
    msg.set_content("Visible words\n")
    msg.add_alternative('<html><body><p>Visible words</p><script>alert(1)</script>'
                        '<img src="cid:pic@x" onerror="alert(2)" alt="pic">'
                        '<iframe src="http://example.org/">frame words</iframe>'
                        '<p onclick="alert(3)"><a href="javascript:alert(4)">Link words</a></p></body></html>',
                        subtype="html")
    msg.get_payload()[1].add_related(png_bytes(), "image", "png", cid="<pic@x>", filename="pic.png")
    with open(os.path.join(source, "active.eml"), "wb") as f:
        f.write(msg.as_bytes())
    env = headless_env(os.path.join(folder, "config"))
    result = run([NESTWICK, source, out + "/", "-c", "html", "-attach", "aotSave,aotSeparateDocuments", "-fo"], env=env, timeout=300)
    if not check(result.returncode == 0, "active content: exit code %d: %s%s" %
                 (result.returncode, result.stdout[-2000:], result.stderr[-2000:])):
        return
    path = os.path.join(out, "active.html")
    if not check(os.path.isfile(path), "active content: no page: %r" % os.listdir(out)):
        return
    page = Markup()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    active = [tag for tag, _ in page.tags if tag in ("script", "iframe", "object", "embed")]
    active += ["%s %s" % (tag, name) for tag, attrs in page.tags for name, value in attrs
               if name.startswith("on") or (value or "").strip().lower().startswith("javascript:")]
    check(not active, "active content: the page keeps %r" % active)
    text = plain_subject(" ".join(page.text))
    for words in ("Visible words", "Link words"):
        check(words in text, "active content: %r not in the page's text %r" % (words, text))
    pictures = [dict(attrs).get("src") or "" for tag, attrs in page.tags if tag == "img"]
    shown = [src for src in pictures if src.startswith("data:image/png") or
             os.path.isfile(os.path.join(out, *src.replace("%20", " ").split("/")))]
    check(shown, "active content: the picture is gone: %r" % pictures)
    mask = os.umask(0)
    os.umask(mask)
    files = [path] + [os.path.join(out, *src.split("/")) for src in shown if not src.startswith("data:")]
    for name in files:
        mode = os.stat(name).st_mode & 0o777
        check(mode == 0o666 & ~mask, "%s: mode %o, expected %o" % (name, mode, 0o666 & ~mask))


def check_html_links_written(sources):
    # With or without the attachments written, every page links only files that are there.
    for step, extra in (("html-default", ()), ("html-written", ("-attach", "aotSave,aotInfo,aotSeparateDocuments"))):
        out, _ = convert("html", extra, step=step)
        for name, path in outputs_by_source(out, sources, ".html").items():
            page = Page()
            with open(path, encoding="utf-8") as f:
                page.feed(f.read())
            page.close()
            for ref in page.pictures + page.links:
                if ref.startswith(("data:", "mailto:", "http:", "https:", "#")) or not ref:
                    continue
                target = os.path.join(os.path.dirname(path), *urllib.parse.unquote(ref).split("/"))
                check(os.path.isfile(target), "%s (%s): %r is linked but not written" % (name, step, ref))


def check_command_line_refusals():
    env = headless_env(os.path.join(WORK, "config-refusals"))
    for word in ("-help", "-h", "--help", "-?"):
        result = run([NESTWICK, word], env=env, timeout=300)
        check(result.returncode == 0 and "-combine" in result.stdout,
              "%s: exit code %d, help shown: %s" % (word, result.returncode, "-combine" in result.stdout))
    dest = os.path.join(WORK, "refused", "all.pdf")
    result = run([NESTWICK, IN, dest, "-c", "html", "-combine"], env=env, timeout=300)
    check(result.returncode != 0 and "-combine needs a PDF output type" in result.stderr,
          "-combine with HTML: exit code %d: %s" % (result.returncode, result.stderr))
    check(not os.path.exists(dest), "-combine with HTML made " + dest)


# ---------------------------------------------------------------- EML

def attachments(msg):
    """Names and decoded sizes of the parts with a file name; text parts
    counted with CR LF line ends, their canonical form in MIME."""
    found = []
    for part in msg.walk():
        name = part.get_filename()
        if name and not part.is_multipart():
            data = part.get_payload(decode=True) or b""
            if part.get_content_maintype() == "text":
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            found.append((name, len(data)))
    return sorted(found)


def addresses(msg, field):
    return sorted(a.addr_spec.lower() for a in (msg[field].addresses if msg[field] else ()))


def check_eml(sources, originals, subjects):
    out, _ = convert("eml")
    for name, path in outputs_by_source(out, sources, ".eml").items():
        with open(path, "rb") as f:
            back = email.message_from_bytes(f.read(), policy=email.policy.default)
        original = originals.get(name)
        if original is None:
            # Outlook, TNEF and vCard sources: the subject the PDF showed.
            subject = plain_subject(str(back["subject"] or ""))
            check(subject and subject in subjects.get(name, ""), "%s: EML subject %r not the PDF's" % (name, subject))
            continue
        check(str(back["subject"]) == str(original["subject"]),
              "%s: subject %r, expected %r" % (name, str(back["subject"]), str(original["subject"])))
        for field in ("from", "to", "cc"):
            check(addresses(back, field) == addresses(original, field),
                  "%s: %s %r, expected %r" % (name, field, addresses(back, field), addresses(original, field)))
        missing = set(attachments(original)) - set(attachments(back))
        check(not missing, "%s: attachments %r not read back (found %r)" % (name, sorted(missing), attachments(back)))


# ---------------------------------------------------------------- names and skipped files

def simple_message(subject, attached=None, attached_name=None):
    """A plain message; attached (message bytes) goes with it as message/rfc822."""
    head = ("From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: %s\r\n"
            "Date: Mon, 6 May 2024 09:30:00 +0000\r\nMIME-Version: 1.0\r\n" % subject)
    if attached is None:
        return head + "Content-Type: text/plain\r\n\r\nBody of %s\r\n" % subject
    return (head + 'Content-Type: multipart/mixed; boundary="outer"\r\n\r\n--outer\r\n'
            "Content-Type: text/plain\r\n\r\nBody of %s\r\n--outer\r\n"
            'Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename="%s"\r\n\r\n'
            "%s\r\n--outer--\r\n" % (subject, attached_name, attached))


CALENDAR = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:1@example.org\r\n"
            "DTSTAMP:20240506T093000Z\r\nDTSTART:20240507T100000Z\r\nDTEND:20240507T110000Z\r\n"
            "SUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")


def check_names_and_skips():
    """A name holding "[page]" beside the output its page number would name, a
    calendar and a long attached-message name, to PDF with attached messages
    converted and without -fo: the existing file stays, the bracketed name is
    kept, the attached message and the calendar's event get PDFs of their own
    with names a file system takes, and the count and exit code say so."""
    folder = os.path.join(WORK, "names-in")
    out = os.path.join(WORK, "names")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(out, exist_ok=True)
    long_name = "n" * 246 + ".eml"
    sources = {"a[page]b.eml": simple_message("Bracketed"), "meeting.ics": CALENDAR,
               "long.eml": simple_message("Parent", simple_message("Child"), long_name)}
    for name, text in sources.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)
    with open(os.path.join(out, "a1b.pdf"), "w") as f:
        f.write("old")
    env = headless_env(os.path.join(WORK, "config-names"))
    result = run([NESTWICK, folder, out + "/", "-c", "pdf", "-attach", "aotConvertMsg"], env=env, timeout=900)
    log = result.stdout + result.stderr
    with open(os.path.join(WORK, "names.log"), "w") as f:
        f.write(log)
    # The calendar's event is converted as an attached message: the calendar
    # counts as converted; every message here converts, none is overwritten.
    check(result.returncode == 0, "names: exit code %d, expected 0:\n%s" % (result.returncode, log))
    check("3 of 3 files converted" in result.stdout, "names: count not 3 of 3:\n%s" % log)
    with open(os.path.join(out, "a1b.pdf")) as f:
        check(f.read() == "old", "names: a1b.pdf was replaced without -fo")
    outputs = sorted(os.listdir(out))
    for name in ("a[page]b.pdf", "long.pdf"):
        path = os.path.join(out, name)
        if check(os.path.isfile(path), "names: no %s in %r" % (name, outputs)):
            check_pdf_file(name, path, NAMED_ONLY)
    child = [n for n in outputs if n.startswith("long") and n != "long.pdf"]
    if check(len(child) == 1 and child[0].endswith(".pdf"), "names: no PDF of the attached message in %r" % outputs):
        check("Body of Child" in plain_subject(pdf_text(os.path.join(out, child[0]))),
              "names: %s lacks the attached message's text" % child[0])
    check([n for n in outputs if n.startswith("meeting") and n.endswith(".pdf")],
          "names: no PDF of the calendar's event in %r" % outputs)
    check(all(len(n.encode()) <= 255 for n in os.listdir(out)), "names: an over-long file name")


# ---------------------------------------------------------------- main

# Samples whose PDFs embed TrueType subsets (CJK and Japanese fallback fonts,
# right-to-left Arabic and Hebrew, a native-RTF body).
REPEATED = ("cjk.eml", "japanese.msg", "right-to-left.eml", "rtf-native.msg")
# The document dates are the time of the conversion; everything else must repeat.
DOCUMENT_DATES = re.compile(rb"/(CreationDate|ModDate) ?\(D:[0-9Z'+-]*\)")


def check_repeatable():
    """Two conversions of the same samples, in separate processes a second apart
    (fonts are dated in whole seconds), give the same PDF bytes apart from the
    document dates."""
    folder = os.path.join(WORK, "repeat-in")
    os.makedirs(folder, exist_ok=True)
    for name in REPEATED:
        shutil.copy(os.path.join(SAMPLES, name), folder)
    env = headless_env(os.path.join(WORK, "config-repeat"))
    outs = []
    for run_number in (1, 2):
        if run_number == 2:
            time.sleep(1.1)
        out = os.path.join(WORK, "repeat-%d" % run_number)
        os.makedirs(out, exist_ok=True)
        result = run([NESTWICK, folder, out + "/", "-c", "pdf", "-fo"], env=env, timeout=600)
        check(result.returncode == 0, "repeat %d: exit code %d:\n%s" % (run_number, result.returncode,
                                                                        result.stdout + result.stderr))
        outs.append(out)
    for name in REPEATED:
        pdf = os.path.splitext(name)[0] + ".pdf"
        first, second = (os.path.join(out, pdf) for out in outs)
        if not check(os.path.isfile(first) and os.path.isfile(second), "repeat: no output %s" % pdf):
            continue
        with open(first, "rb") as a, open(second, "rb") as b:
            same = DOCUMENT_DATES.sub(b"", a.read()) == DOCUMENT_DATES.sub(b"", b.read())
        check(same, "%s: two conversions differ beyond the document dates (compare %s and %s with "
              "qpdf --qdf --object-streams=disable)" % (pdf, first, second))


def check_alone(name, kinds, source=None):
    """One sample (or the message at source) converted on its own to each
    (type, extension): exit 0 and its output. Returns the output files by type."""
    folder = os.path.join(WORK, "alone-in")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(source or os.path.join(SAMPLES, name), os.path.join(folder, name))
    env = headless_env(os.path.join(WORK, "config-alone"))
    outputs = {}
    for kind, ext in kinds:
        out = os.path.join(WORK, "alone-" + kind)
        os.makedirs(out, exist_ok=True)
        result = run([NESTWICK, folder, out + "/", "-c", kind, "-fo"], env=env, timeout=300)
        check(result.returncode == 0, "%s alone, -c %s: exit code %d:\n%s" % (name, kind, result.returncode,
                                                                              result.stdout + result.stderr))
        written = os.path.join(out, os.path.splitext(name)[0] + ext)
        check(os.path.isfile(written), "%s alone, -c %s: no output in %r" % (name, kind, os.listdir(out)))
        outputs[kind] = written
    return outputs


def check_numbering():
    """The list's numbers run 1 to 6 in the PDF, through the plain paragraph and into the cell."""
    pdf = check_alone(NUMBERED, (("pdf", ".pdf"),)).get("pdf")
    if not pdf or not os.path.isfile(pdf):
        return
    text = run(["pdftotext", "-layout", pdf, "-"]).stdout
    found = re.findall(r"(\d+)\.\s+(%s)\b" % "|".join(NUMBERED_ITEMS), text)
    expected = [(str(n), item) for n, item in enumerate(NUMBERED_ITEMS, 1)]
    check(found == expected, "%s: numbers %r, expected %r:\n%s" % (NUMBERED, found, expected, text))


def check_plain_hebrew():
    """A windows-1255 plain body keeps the last letter of each line on the page.
    pdftotext gives a right-to-left line in visual order, inside embedding marks."""
    msg = email.message.EmailMessage()
    msg["From"], msg["To"], msg["Subject"] = "ann@example.org", "bob@example.org", "Hebrew"
    msg.set_content("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\n"
                    "\u05d6\u05d4 \u05de\u05d1\u05d7\u05df\n", charset="windows-1255")
    path = os.path.join(WORK, "hebrew.eml")
    with open(path, "wb") as f:
        f.write(bytes(msg))
    pdf = check_alone("hebrew.eml", (("pdf", ".pdf"),), path).get("pdf")
    if not pdf or not os.path.isfile(pdf):
        return
    lines = {line.strip("\u202a\u202b\u202c ") for line in pdf_text(pdf).splitlines()}
    last = "\u05d6\u05d4 \u05de\u05d1\u05d7\u05df"
    check(last in lines or last[::-1] in lines, "hebrew.eml: no line %r in %r" % (last, sorted(lines)))


def main():
    sources = prepare_inputs()
    originals = {n: read_mime(os.path.join(IN, n)) for n in sources}
    originals = {n: m for n, m in originals.items() if m is not None}
    expected = {n: {"subject": plain_subject(str(m["subject"])), "sender": sender_text(m), "body": body_text(m)}
                for n, m in originals.items()}
    texts = check_pdfs(sources, expected)
    check_combined(sources)
    check_pdfa(sources)
    check_html(sources, {n: e["subject"] for n, e in expected.items()})
    check_html_links_written(sources)
    check_command_line_refusals()
    check_eml(sources, originals, {n: plain_subject(t) for n, t in texts.items()})
    check_html_active_content()
    check_names_and_skips()
    check_repeatable()
    check_alone(ROW_END, (("pdf", ".pdf"), ("html", ".html")))
    check_numbering()
    check_plain_hebrew()
    print("%d failed checks" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
