#!/usr/bin/env python3
"""The built manual read back: Flowtab.chm holds every topic the program opens and
every page the project lists, its contents and index list them all, each page
topic of the main dialog names every control of its page by the caption the
program shows, its pictures are there, and the full-text search finds "upload".

The captions come from the program's own sources: the dialog templates of the
eight pages (resources/*.rc, templates 400 to 408) and the string-table texts
the pages put on their controls while they run (tab names, column headers,
texts that change with the state). Usage: manual_test.py <Flowtab.chm>"""

import html
import pathlib
import re
import sys

from chm import chm

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Texts of the program's string table that each page shows on its controls at
# run time, as (text id, sub-index); the page's tab name is added to these.
RUNTIME_TEXTS = {
    "Options.htm": [(160, 0), (160, 1), (160, 2), (160, 3)],
    "Filters.htm": [(140, 0), (140, 1), (140, 2), (140, 3)],
    "Statistics.htm": [(165, 0), (165, 1), (165, 2), (165, 3), (165, 4), (170, 0), (170, 1),
                       (150, 0), (150, 1), (150, 2)],
    "Details.htm": [(230, 0), (230, 1), (350, 1)],
    "Stopwatch.htm": [(300, 0), (300, 1), (300, 2), (300, 3), (300, 4), (150, 0), (150, 1),
                      (230, 0), (230, 1)],
    "Graphs.htm": [],
    "Alerts.htm": [],
    "Notifications.htm": [(500, 13)],
}
CAPTIONED = ("GROUPBOX", "AUTOCHECKBOX", "CHECKBOX", "AUTORADIOBUTTON", "RADIOBUTTON", "LTEXT",
             "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "CONTROL", "AUTO3STATE", "STATE3")

failures = []


def fail(message):
    failures.append(message)


def c_literals(text):
    """The elements of a C initializer list of string literals, adjacent literals
    joined, escapes resolved."""
    elements, current, pos = [], None, 0
    while pos < len(text):
        ch = text[pos]
        if ch == '"':
            end = pos + 1
            while text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            value = text[pos + 1:end].encode().decode("unicode_escape")
            current = (current or "") + value
            pos = end + 1
        elif ch == ",":
            if current is not None:
                elements.append(current)
            current, pos = None, pos + 1
        else:
            pos += 1
    if current is not None:
        elements.append(current)
    return elements


def string_table():
    """{(id, sub): text} of the program's English texts."""
    source = (ROOT / "src" / "app" / "program_texts.cpp").read_text()
    texts = {}
    for match in re.finditer(r'\{(\d+),\s*\{((?:\s*"(?:[^"\\]|\\.)*"\s*,?)+)\s*\}\}', source):
        for sub, text in enumerate(c_literals(match.group(2))):
            texts[(int(match.group(1)), sub)] = text
    return texts


def template_ids():
    ids = {}
    for header in (ROOT / "src").rglob("*.h"):
        for name, value in re.findall(r"(\bIDD_\w+)\s*=\s*(\d+)", header.read_text()):
            ids[name] = int(value)
        for name, value in re.findall(r"#define\s+(IDD_\w+)\s+(\d+)", header.read_text()):
            ids[name] = int(value)
    return ids


def template_captions():
    """{template id: [caption, ...]} of every dialog template, the controls that
    carry a text with at least one letter (the dots between octet boxes and the
    stopwatch's 00:00:00 are no captions)."""
    ids = template_ids()
    captions = {}
    for rc in (ROOT / "resources").glob("*.rc"):
        text = rc.read_text()
        for match in re.finditer(r"^(IDD_\w+)\s+DIALOGEX.*?^BEGIN$(.*?)^END$", text, re.M | re.S):
            found = []
            for line in match.group(2).splitlines():
                control = re.match(r'\s*(\w+)\s+"((?:[^"]|"")*)"', line)
                if not control or control.group(1) not in CAPTIONED:
                    continue
                caption = control.group(2).replace('""', '"').replace("&", "")
                if re.search(r"[A-Za-z]", caption):
                    found.append(caption)
            if match.group(1) in ids:
                captions[ids[match.group(1)]] = found
    return captions


def pages():
    """[(template id, tab text id, topic)] of the main dialog, as the program has them."""
    source = (ROOT / "src" / "options" / "options_dialog.cpp").read_text()
    return [(int(t), int(x), topic) for t, x, topic in
            re.findall(r'\{(\d+),\s*(\d+),\s*\d+,\s*"(\w+\.htm)"\}', source)]


def topics_the_program_opens():
    found = set()
    for source in (ROOT / "src").rglob("*.cpp"):
        found.update(re.findall(r'"(\w+\.htm)"', source.read_text()))
    for source in (ROOT / "src").rglob("*.h"):
        found.update(re.findall(r'"(\w+\.htm)"', source.read_text()))
    return found


def plain_text(page):
    text = re.sub(r"<[^>]*>", " ", page)
    return re.sub(r"\s+", " ", html.unescape(text)).strip()


def sitemap_locals(sitemap):
    return set(re.findall(r'<param name="Local" value="([^"]+)"', sitemap, re.I))


def main():
    manual = chm.CHMFile()
    if not manual.LoadCHM(sys.argv[1].encode()):
        print("FAIL: %s is no readable .chm" % sys.argv[1])
        return 1

    def read(name):
        result, unit = manual.ResolveObject(("/" + name).encode())
        if result != 0:
            return None
        size, data = manual.RetrieveObject(unit)
        return data if size > 0 else None

    project = (ROOT / "docs" / "manual" / "Flowtab.hhp").read_text()
    listed = re.findall(r"^(\w+\.htm)$", project, re.M)
    page_list = pages()
    if len(page_list) != 8:
        fail("the main dialog's page table lists %d pages, not 8" % len(page_list))
    wanted = set(listed) | topics_the_program_opens() | {topic for _, _, topic in page_list}
    for topic in sorted(wanted):
        if read(topic) is None:
            fail("topic %s is not in the manual" % topic)
    if manual.home != b"/index.htm":
        fail("the start page is %r, not /index.htm" % manual.home)

    contents = sitemap_locals(manual.GetTopicsTree().decode())
    index = sitemap_locals(manual.GetIndex().decode())
    for topic in sorted(wanted):
        if topic not in contents:
            fail("the contents do not list %s" % topic)
        if topic not in index:
            fail("the index does not list %s" % topic)

    texts = string_table()
    captions = template_captions()
    for template, tab_text, topic in page_list:
        page = read(topic)
        if page is None:
            continue
        page = page.decode("utf-8")
        words = plain_text(page)
        required = [texts[(tab_text, 0)]] + captions.get(template, [])
        required += [texts[key] for key in RUNTIME_TEXTS[topic]]
        if not captions.get(template):
            fail("no captions found for template %d (%s)" % (template, topic))
        for caption in dict.fromkeys(required):
            wanted_text = re.sub(r"\s+", " ", caption).strip()
            if not re.search(r"(?<!\w)%s(?!\w)" % re.escape(wanted_text), words):
                fail("%s does not mention %r" % (topic, wanted_text))
        for picture in re.findall(r'<img[^>]*src="([^"]+)"', page):
            data = read(picture)
            if data is None or not data.startswith(b"\x89PNG"):
                fail("%s shows %s, which is not a picture in the manual" % (topic, picture))

    partial, results = manual.Search(b"upload")
    found = {url.decode() for url in (results or {}).values()}
    for topic in ("Filters.htm", "Statistics.htm", "Stopwatch.htm"):
        if topic not in found:
            fail('the full-text search for "upload" does not find %s (found %s)'
                 % (topic, sorted(found)))

    for message in failures:
        print("FAIL: " + message)
    if not failures:
        print("PASS: %d topics, %d page captions checked" % (
            len(wanted), sum(len(captions.get(t, [])) for t, _, _ in page_list)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
