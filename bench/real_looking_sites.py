#!/usr/bin/env python3
"""Real-looking firm sites on 127.0.0.1, crawled by the program in batch mode: how many of the
numbers a visitor sees it finds, with the four patterns alone and with every written form.

    bench/real_looking_sites.py build/phone-harvester [--pages N] [ARGS...]

The sites are written as such sites are: a menu whose contacts page comes fifth or later (under a
Latin, a Cyrillic or a transliterated name), an "/index.html" link to the home page, landline and
toll-free numbers with dashes and spaces, one number in two forms, requisites that are not
telephone numbers, a KOI8-R site, titles with character references. Each site is a folder served
by Python's own static server, which sends plain "text/html". Everything stays on 127.0.0.1.
"""

import csv
import http.server
import io
import os
import re
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

MENU = ["О компании", "Услуги", "Цены", "Портфолио", "Отзывы", "Доставка"]

REQUISITES = (
    "<p>ИНН 7707083893 КПП 773601001 ОГРН 1027700132195 БИК 044525225 "
    "р/с 40702810938000012345 к/с 30101810400000000225 ОКПО 00032537 ОКВЭД 64.19 "
    "Индекс 101000, заказ N 123456 от 12.05.2023, цена 15 990 руб., работаем с 2008 года</p>"
)

# name, charset, title, contacts page path, numbers on the home page, numbers on the contacts
# page, numbers elsewhere (on the first sub-page of the menu)
SITES = [
    ("romashka", "utf-8", "ООО &laquo;Ромашка&raquo; &#8212; кровля", "/kontakti.htm",
     ["8 800 555 35-35"], ["8-843-215-48-88", "+7 (843) 215-48-89"], []),
    ("okna", "utf-8", "Окна &mdash; Саратов", "/Контакты.htm",
     [], ["+7 (8452) 532-472", "8 (8452) 53-24-73"], ["8 (917) 310-20-30"]),
    ("buro", "utf-8", "Онлайн Бюро &#8212; Актуальные решения", "/contacts.htm",
     ["8-800-8-808-008"], ["<a href=\"tel:+78001234567\">8 (800) 123-45-67</a>"], []),
    ("stroy", "utf-8", "СтройМаркет", "/o-kompanii/rekvizity.html",
     ["8 (916) 123-45-67", "+7-916-123-45-67"], ["+7 495 765-43-21"], []),
    ("koi", "koi8-r", "Типография &laquo;Печать&raquo;", "/svyaz.html",
     ["+7 495 123-45-67"], ["8 (495) 765-12-34"], []),
    ("mebel", "utf-8", "Мебель на заказ", "/contact-us",
     [], ["8(4212)45-67-89", "+7 914 123 45 67"], []),
]


def digits(number):
    """The number as its national digits, so that two written forms of one number compare equal."""
    d = re.sub(r"\D", "", number)
    if len(d) == 11 and d[0] in "78":
        d = d[1:]
    return d


def page(charset, title, body, menu_links):
    head = (f"<!DOCTYPE html><html><head><meta charset=\"{charset}\"><title lang=\"ru\">{title}"
            f"</title></head><body>")
    nav = "<nav>" + "".join(f"<a href=\"{href}\">{text}</a>" for href, text in menu_links) + "</nav>"
    return head + nav + body + "</body></html>"


def write_sites(root):
    planted = {}
    for name, charset, title, contacts, home, contact_numbers, elsewhere in SITES:
        folder = os.path.join(root, name)
        os.makedirs(os.path.dirname(os.path.join(folder, contacts.lstrip("/"))), exist_ok=True)
        menu = [("/index.html", "Главная")]
        menu += [(f"/page{i}.html", text) for i, text in enumerate(MENU)]
        menu.insert(6, (contacts, "Контакты"))
        files = {
            "index.html": page(charset, title, "<p>Звоните: " + ", ".join(home) + "</p>" + REQUISITES, menu),
            contacts.lstrip("/"): page(charset, "Контакты", "<p>Телефоны: " + ", ".join(contact_numbers) +
                                       "</p>" + REQUISITES, menu),
            "page0.html": page(charset, "О компании", "<p>" + ", ".join(elsewhere) + "</p>", menu),
        }
        for i in range(1, len(MENU)):
            files[f"page{i}.html"] = page(charset, MENU[i], "<p>Текст страницы.</p>", menu)
        for path, text in files.items():
            with open(os.path.join(folder, path), "wb") as f:
                f.write(text.encode(charset))
        visible = [re.sub(r"<[^>]+>", "", n) for n in home + contact_numbers + elsewhere]
        planted[name] = {digits(n) for n in visible}
    return planted


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = lambda *a, **k: Quiet(*a, directory=folder, **k)
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def crawl(program, lines, args, workdir):
    # A copy of its own in a fresh folder, as a new user's program starts.
    copy = os.path.join(workdir, "phone-harvester")
    shutil.copy2(program, copy)
    with open(os.path.join(workdir, "list.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    started = time.monotonic()
    result = subprocess.run([copy, "--batch", "list.txt", "--export", "-", "--quiet"] + args,
                            cwd=workdir, capture_output=True, timeout=600)
    seconds = time.monotonic() - started
    rows = list(csv.reader(io.StringIO(result.stdout.decode("cp1251")), delimiter=";"))[1:]
    return rows, seconds


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    args = sys.argv[2:]
    root = tempfile.mkdtemp(prefix="ph-real-sites-")
    planted = write_sites(root)
    servers = [serve(os.path.join(root, site[0])) for site in SITES]
    lines = [f"http://127.0.0.1:{s.server_address[1]}/" for s in servers]
    total = sum(len(p) for p in planted.values())
    print(f"{len(SITES)} sites, {total} numbers a visitor sees, program {program} {' '.join(args)}")
    print("| search | numbers found | junk | titles | wall s |")
    print("|---|---|---|---|---|")
    searches = [("patterns", [])]
    help_text = subprocess.run([program, "--help"], capture_output=True).stdout.decode()
    if "--numbers" in help_text:
        searches.append(("all forms", ["--numbers", "all"]))
    for label, extra in searches:
        workdir = tempfile.mkdtemp(prefix="ph-run-", dir=root)
        rows, seconds = crawl(program, lines, args + extra, workdir)
        found = junk = 0
        titles = []
        for (name, *_), row in zip(SITES, rows):
            numbers = {digits(n) for n in row[3].split("|") if n}
            found += len(numbers & planted[name])
            junk += len(numbers - planted[name])
            titles.append(row[2])
        print(f"| {label} | {found} / {total} | {junk} | {'; '.join(titles)} | {seconds:.2f} |")
    for s in servers:
        s.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
