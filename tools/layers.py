#!/usr/bin/env python3
"""The layer check: every include of every source must run down the layers.

Reads each C/C++ source and header of the modules below, maps the including file and the
included file to their modules by the table that follows, and lists each include that runs
upward, or sideways between two modules of one floor that the table does not let meet,
grouped and counted by module pair. Then reads each module's CMakeLists.txt the same way: a
library or program of a module may link only the libraries of its own module and of the
modules below it. Exit 0 when there is nothing against the layers, 1 when there is, 2 when a
source stands in no module of the table.

    tools/layers.py                 the tree this script stands in
    tools/layers.py --root DIR      another tree
    tools/layers.py --summary       the pairs and their counts only
"""

import argparse
import os
import re
import signal
import sys
from collections import defaultdict

# Modules by folder (the longest match wins) and their floors, from the bottom up. A file
# may include any file of its own module, and of any module on a lower floor.
FLOORS = {
    "platform": 1,
    "raster": 1,
    "core": 2,
    "ui": 3,
    "sim/data": 3,
    "sim/race": 3,
    "sound": 4,
    "world3d": 4,
    "net": 5,
    "screens": 6,
    "app": 7,
    "tools/datakit": 8,
}

# Includes between two modules of one floor that are allowed: (from, to).
SIDEWAYS = {
    # the rasteriser libraries draw through the stand-ins (softgpu, DirectDraw, Glide); no
    # stand-in includes the raster API or a rasteriser library
    ("raster", "platform"),
    ("sim/race", "sim/data"),
    ("world3d", "sound"),
}

# Folders that are no module: anything goes there.
UNCHECKED = ("tests", "bench", "fuzz", "data", "docs", "cmake", "build")

CMAKE_TARGET = re.compile(r"\badd_(?:library|executable)\(\s*([A-Za-z0-9_.+-]+)")
CMAKE_LINK = re.compile(r"\btarget_link_libraries\(([^)]*)\)", re.S)
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"}
SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def module_of(path):
    """The module of a path relative to the root, or None."""
    best = None
    for m in FLOORS:
        if (path == m or path.startswith(m + "/")) and (best is None or len(m) > len(best)):
            best = m
    return best


def unchecked(path):
    top = path.split("/", 1)[0]
    return top.startswith(".") or any(top == u or top.startswith(u + "-") for u in UNCHECKED)


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        dirs[:] = sorted(d for d in dirs if not unchecked(f"{rel}/{d}".lstrip("/")))
        for f in sorted(files):
            if SOURCE.search(f):
                yield f"{rel}/{f}".lstrip("/")


def resolve(root, including, name):
    """The included file relative to the root: beside the including file, else from the
    root; None when it is neither (a system or generated header)."""
    for base in (os.path.dirname(including), ""):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def allowed(src, dst):
    return src == dst or FLOORS[dst] < FLOORS[src] or (src, dst) in SIDEWAYS


def check(root):
    """(forbidden, unmapped): forbidden maps (from, to) to [(file, line, included)]."""
    forbidden = defaultdict(list)
    unmapped = []
    for path in sources(root):
        src = module_of(path)
        if src is None:
            unmapped.append(path)
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                dst = module_of(target) if target else None
                if dst is not None and not allowed(src, dst):
                    forbidden[(src, dst)].append((path, number, target))
    return forbidden, unmapped


def cmake_files(root):
    """(module, text) of every CMakeLists.txt inside a module of the table."""
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        dirs[:] = sorted(d for d in dirs if not unchecked(f"{rel}/{d}".lstrip("/")))
        module = module_of(rel) if rel else None
        if module and "CMakeLists.txt" in files:
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                yield module, f"{rel}/CMakeLists.txt", f.read()


def check_links(root):
    """Maps (from, to) to [(CMakeLists.txt, target, linked)] for each link against the
    layers; a linked name that no module's CMakeLists.txt defines (a system library) is
    not checked."""
    files = list(cmake_files(root))
    owner = {}
    for module, _, text in files:
        for name in CMAKE_TARGET.findall(text):
            owner.setdefault(name, module)
    forbidden = defaultdict(list)
    for module, path, text in files:
        text = re.sub(r"#[^\n]*", "", text)
        for args in CMAKE_LINK.findall(text):
            words = re.sub(r"\$<[A-Z_]+:([^>]*)>", r"\1", args).split()
            if not words:
                continue
            target = words[0]
            src = owner.get(target, module)
            for word in words[1:]:
                dst = owner.get(word)
                if word in CMAKE_KEYWORDS or dst is None or allowed(src, dst):
                    continue
                forbidden[(src, dst)].append((path, target, word))
    return forbidden


def direction(src, dst):
    return "upward" if FLOORS[dst] > FLOORS[src] else "sideways"


def main(argv):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--root", default=here, help="the source tree (default: this script's)")
    p.add_argument("--summary", action="store_true", help="the pairs and counts only")
    args = p.parse_args(argv)
    forbidden, unmapped = check(args.root)
    for path in unmapped:
        print(f"{path}: in no module of the layer table")
    pairs = sorted(forbidden, key=lambda k: (-FLOORS[k[0]], k[0], -len(forbidden[k]), k[1]))
    if not args.summary:
        for pair in pairs:
            src, dst = pair
            print(f"{src} -> {dst} ({direction(src, dst)}): {len(forbidden[pair])}")
            for path, number, target in forbidden[pair]:
                print(f"  {path}:{number}: {target}")
    if forbidden:
        if not args.summary:
            print()
        total = sum(len(v) for v in forbidden.values())
        files = len({path for v in forbidden.values() for path, _, _ in v})
        print(f"{total} includes against the layers, in {files} files:")
        width = max(len(f"{s} -> {d}") for s, d in pairs)
        for src, dst in pairs:
            name = f"{src} -> {dst}"
            print(f"  {name:<{width}}  {len(forbidden[(src, dst)]):4}  {direction(src, dst)}")
    links = check_links(args.root)
    link_pairs = sorted(links, key=lambda k: (-FLOORS[k[0]], k[0], k[1]))
    if links:
        if forbidden:
            print()
        for pair in link_pairs:
            src, dst = pair
            for path, target, word in links[pair]:
                print(f"{path}: {target} links {word} ({src} -> {dst}, {direction(src, dst)})")
        print(f"{sum(len(v) for v in links.values())} links against the layers")
    if unmapped:
        return 2
    return 1 if forbidden or links else 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet when piped into head
    sys.exit(main(sys.argv[1:]))
