#!/usr/bin/env python3
"""The layering check: each source may include only headers of its own layer
or of the layers below it. Reads the #include "..." lines of every non-test
source under src/, bench/ and fuzz/; exits 1 naming each include that reaches
up, or each file that no layer claims.

Usage: dev/check-layers.py [--cycles]   (--cycles also lists include cycles
between files, as notes)
"""
import os
import re
import sys

# The allowed direction, written once: bottom first. A file belongs to the
# layer of the longest prefix that matches its path under src/ (or bench/,
# fuzz/); a prefix is a folder ("shell/") or a file name without its ending
# ("shell/main_menu" takes main_menu.h and main_menu.cc).
LAYERS = [
    # The stand-ins for the DOS services, behind small interfaces.
    ("platform", ["platform/"]),
    # The shell's base, in three steps: Shift_JIS text, byte coding and the
    # settings record; the console, messages, keys, the menu loop and child
    # programs; then files, config.rc, string.rc, dorv.ini, the environment
    # and the data directories (every other file of shell/).
    ("shell texts", ["shell/text_util", "shell/coding", "shell/config"]),
    ("shell console", ["shell/console", "shell/messages", "shell/keys", "shell/menu",
                       "shell/external"]),
    ("shell files", ["shell/"]),
    # The six network operations and their two adapters.
    ("transport", ["transport/"]),
    # Documents, in four steps: what retrieval and the index both use (URLs,
    # document types and names, the progress bar, the index file with its
    # lock and intent record); then retrieval, which stores into the index;
    # conversion and links, which queue into the retrieval list; the index's
    # browser and operations.
    ("document base", ["retrieval/url", "retrieval/doc_file_name", "retrieval/progress_dots",
                       "index/index_file", "index/index_lock", "index/intent_record"]),
    ("retrieval", ["retrieval/"]),
    ("convert", ["convert/"]),
    ("index", ["index/"]),
    # The menus and the start-up sequence that ties everything together.
    ("menus", ["shell/main_menu", "shell/maintenance_menu", "shell/start_up", "shell/main",
               "retrieval/retrieve_menu", "index/document_menu"]),
    # Programs beside velk and the support that only tests build.
    ("tools", ["tools/", "testing/", "bench/", "fuzz/"]),
]

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def is_test(name):
    base = os.path.basename(name)
    return re.search(r"_test\.(cc|h)$", base) or base.endswith("_test_support.h")


def layer_of(name):
    """The rank of the layer holding name (a path like 'shell/config.h'), or None."""
    best, rank = -1, None
    stem = os.path.splitext(name)[0]
    for r, (_, prefixes) in enumerate(LAYERS):
        for p in prefixes:
            hit = name.startswith(p) if p.endswith("/") else stem == p
            if hit and len(p) > best:
                best, rank = len(p), r
    return rank


def sources():
    """(name, path) of each non-test source; names are rooted as includes are."""
    for root, rel in (("src", ""), ("bench", "bench/"), ("fuzz", "fuzz/")):
        base = os.path.join(TOP, root)
        for folder, _, files in os.walk(base):
            for f in sorted(files):
                if not f.endswith((".cc", ".h")):
                    continue
                path = os.path.join(folder, f)
                name = rel + os.path.relpath(path, base).replace(os.sep, "/")
                if not is_test(name):
                    yield name, path


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def cycles(graph):
    """Pairs of files, by stem, that reach each other through includes."""
    stems = {}
    for name, deps in graph.items():
        s = os.path.splitext(name)[0]
        stems.setdefault(s, set()).update(os.path.splitext(d)[0] for d in deps)
    found = set()
    for a, deps in stems.items():
        for b in deps:
            if b != a and a in stems.get(b, ()):
                found.add(tuple(sorted((a, b))))
    return sorted(found)


def main():
    faults = []
    graph = {}
    for name, path in sources():
        own = layer_of(name)
        if own is None:
            faults.append(f"{name}: no layer holds this file; add it to LAYERS in dev/check-layers.py")
            continue
        graph[name] = set()
        for number, target in includes(path):
            graph[name].add(target)
            theirs = layer_of(target)
            if is_test(target):
                faults.append(f"{name}:{number}: includes {target}, which only tests may use")
            elif theirs is None:
                faults.append(f"{name}:{number}: includes {target}, which no layer holds")
            elif theirs > own:
                faults.append(f"{name}:{number}: includes {target} ({LAYERS[theirs][0]}) "
                              f"from below it ({LAYERS[own][0]})")
    if "--cycles" in sys.argv[1:]:
        for a, b in cycles(graph):
            print(f"note: {a} and {b} include each other")
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
