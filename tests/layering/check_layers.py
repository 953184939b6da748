#!/usr/bin/env python3
"""Checks the one-way layering of the source folders.

usage: check_layers.py SOURCE_DIR [TARGET_LINKS_FILE]
Every `#include "dir/..."` of a program file must name its own folder or one its layer may use
(the map below). In devices/, partition/ and results/ the page library's files (the sources of
the folder's *_pages target and their headers) sit one layer higher than the folder's core:
they may also use skin/ and forms, while no core file may include a page file. With
TARGET_LINKS_FILE (lines "target: library;library;..." of every library a target reaches), no
core target may reach QtGui or QtWidgets. Prints each breach; exit status 1 when there is one.
"""
import os
import re
import sys

CORES = ["platform", "disk", "devices", "vessor", "calloway", "engines", "partition", "results"]
# What each folder's files (the core files where a folder also holds pages) may include.
MAY_USE = {
    "platform": {"platform"},
    "disk": {"disk", "platform"},
    "devices": {"devices", "disk", "platform"},
    "vessor": {"vessor", "platform"},
    "calloway": {"calloway", "platform"},
    "engines": {"engines", "vessor", "calloway", "devices", "disk", "platform"},
    "partition": {"partition", "devices", "disk", "platform"},
    "results": {"results", "engines", "vessor", "calloway", "devices", "disk", "platform"},
    "resources": {"resources", "platform"},
    "skin": {"skin", "resources", "platform"},
    "cli": set(CORES) | {"cli"},
}
# A page library uses its folder's core and what lies below it, the skin and the forms.
PAGE_EXTRA = {"skin", "resources"}
# app/ builds the programs: it may use every layer, pages included.
MAY_USE["app"] = set(MAY_USE) | {"app"}
CORE_TARGET = re.compile(r"^(tarnwell_(platform|disk|[a-z]+_core)|vessor(_core)?|calloway)$")

include_line = re.compile(r'^\s*#\s*include\s*"([^"/]+)/([^"]+)"', re.M)


def page_files(source, folder):
    """Files of the folder's page library: its *_pages sources and their headers."""
    path = os.path.join(source, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return set()
    text = open(path, encoding="utf-8").read()
    files = set()
    for block in re.findall(r"add_library\(\s*\S+_pages\b([^)]*)\)", text):
        for name in block.split():
            if name.endswith(".cpp"):
                files.add(name)
                files.add(name[:-4] + ".h")
    return files


def check_includes(source):
    breaches = []
    for folder in MAY_USE:
        root = os.path.join(source, folder)
        if not os.path.isdir(root):
            continue
        pages = page_files(source, folder)
        all_pages = {f: page_files(source, f) for f in ("devices", "partition", "results")}
        for dirpath, _, names in os.walk(root):
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                is_page = rel in pages
                allowed = MAY_USE[folder] | (PAGE_EXTRA if is_page else set())
                text = open(os.path.join(dirpath, name), encoding="utf-8", errors="replace").read()
                for target, rest in include_line.findall(text):
                    where = f"{folder}/{rel}"
                    if target not in allowed:
                        breaches.append(f'{where} includes "{target}/{rest}"')
                    elif folder != "app" and rest in all_pages.get(target, set()) and not (is_page and target == folder):
                        breaches.append(f'{where} includes the page file "{target}/{rest}"')
    return breaches


def check_links(path):
    breaches = []
    for line in open(path, encoding="utf-8"):
        target, _, libraries = line.strip().partition(": ")
        if not CORE_TARGET.match(target):
            continue
        for library in libraries.split(";"):
            if library in ("Qt6::Gui", "Qt6::Widgets"):
                breaches.append(f"core target {target} links {library}")
    return breaches


def main():
    breaches = check_includes(sys.argv[1])
    if len(sys.argv) > 2:
        breaches += check_links(sys.argv[2])
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
