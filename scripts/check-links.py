#!/usr/bin/env python3
"""Checks that every library and program of a configured build links exactly the
libraries its files include: the direct links of each target (from cmake --graphviz)
against the libraries named by the #include lines of its sources, following its own
headers and the header-only helpers (tests/, bench/, fuzz/). Prints one line per
target, with what is missing or extra, and exits 1 when any target differs.

    scripts/check-links.py build/default
    scripts/check-links.py build/fuzz

The test suites' harness (GoogleTest's main and test_support, linked by
zur_test_suite) is not counted as extra.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Folders that are one library each.
LIBRARIES = {'platform': 'platform', 'terminal': 'terminal', 'recman': 'recman',
             'session': 'session', 'format': 'format', 'print': 'print', 'console': 'console',
             'records': 'records', 'forms': 'forms', 'app': 'app',
             'tools/zurdata': 'zurdata_core', 'tools/zurprint': 'zurprint_lib',
             'tools/zurtext': 'zurtext_core',
             'tests/support': 'test_support'}
# Files that belong to another library than their folder's.
LIBRARY_OF_FILE = {'tests/support/postgres.h': 'test_postgres',
                   'tests/support/postgres.cpp': 'test_postgres'}
# System headers and the imported targets that provide them.
SYSTEM = [(r'^sqlite3\.h$', 'SQLite::SQLite3'), (r'^libpq-fe\.h$', 'PkgConfig::LIBPQ'),
          (r'^n?curses', 'PkgConfig::NCURSESW'),
          (r'^cairo-ft\.h$|^ft2build\.h$', 'PkgConfig::CAIRO_FT'), (r'^cairo', 'PkgConfig::CAIRO'),
          (r'^libxml/', 'PkgConfig::LIBXML2'), (r'^csv\.h$', 'csv'), (r'^CLI/', 'CLI11::CLI11'), (r'^gtest/', 'GTest::gtest'),
          (r'^benchmark/', 'benchmark::benchmark')]
IGNORED = {'Threads::Threads', 'GTest::gtest_main'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def library_of(rel):
    if rel in LIBRARY_OF_FILE:
        return LIBRARY_OF_FILE[rel]
    return LIBRARIES.get(os.path.dirname(rel))


def included(path, target, seen):
    """The libraries the file's includes name, through its target's own headers."""
    found = set()
    if path in seen:
        return found
    seen.add(path)
    with open(path, encoding='latin-1') as f:
        text = f.read()
    for kind, name in INCLUDE.findall(text):
        if kind == '<':
            found |= next(({lib} for pattern, lib in SYSTEM if re.search(pattern, name)), set())
            continue
        full = os.path.join(SOURCE, name)
        if not os.path.exists(full):
            full = os.path.join(os.path.dirname(path), name)
        if not os.path.exists(full):
            continue
        rel = os.path.relpath(full, SOURCE)
        lib = library_of(rel)
        header_only = not os.path.exists(os.path.splitext(full)[0] + '.cpp')
        if lib is None or lib == target or (lib == 'test_support' and header_only):
            found |= included(full, target, seen)
        else:
            found.add(lib)
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    wanted = defaultdict(set)
    with open(os.path.join(build, 'compile_commands.json')) as f:
        for entry in json.load(f):
            m = re.search(r'CMakeFiles/([^/]+)\.dir/', entry.get('output', entry['command']))
            if m:
                wanted[m.group(1)] |= included(entry['file'], m.group(1), set())

    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, 'links.dot')
        subprocess.run(['cmake', '--graphviz=' + dot, '.'], cwd=build, check=True,
                       stdout=subprocess.DEVNULL)
        names, shapes, edges = {}, {}, defaultdict(set)
        with open(dot) as f:
            for line in f:
                m = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)", shape = (\w+)', line)
                if m:
                    names[m.group(1)] = m.group(2)
                    shapes[m.group(2)] = m.group(3)
                m = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
                if m:
                    edges[m.group(1)].add(m.group(2))
    linked = defaultdict(set)
    for a, bs in edges.items():
        for b in bs:
            # An edge to a program is an add_dependencies (build order), not a link.
            if b != a and shapes[names[b]] != 'egg':
                name = names[b]
                linked[names[a]].add('csv' if name.endswith('/libcsv.so') else name)

    differ = 0
    for target in sorted(wanted):
        links = linked[target] - IGNORED
        need = wanted[target] - {target}
        missing, extra = need - links, links - need
        if 'GTest::gtest_main' in linked[target]:
            extra.discard('test_support')
        line = f"{'ok  ' if not missing and not extra else 'DIFF'} {target}: {' '.join(sorted(links))}"
        if missing:
            line += f"\n       missing {' '.join(sorted(missing))}"
        if extra:
            line += f"\n       extra {' '.join(sorted(extra))}"
        differ += bool(missing or extra)
        print(line)
    sys.exit(1 if differ else 0)


if __name__ == '__main__':
    main()
