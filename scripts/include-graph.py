#!/usr/bin/env python3
"""Prints which folders of src/ include which (with counts) and any cycles between folders.

Usage: scripts/include-graph.py [--files]   (--files also lists the includes behind each edge)
Exit code 1 when the folders form a cycle, so it can guard the layering.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    # platform/ is one layer; game folders are the top-level folders beside it
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else "(root)"


def main():
    show_files = "--files" in sys.argv
    edges = defaultdict(list)
    for dirpath, _, names in os.walk(ROOT):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, ROOT).replace(os.sep, "/")
            src = folder_of(rel)
            with open(full, encoding="utf-8", errors="replace") as f:
                for inc in INCLUDE.findall(f.read()):
                    dst = folder_of(inc)
                    if dst != src and os.path.exists(os.path.join(ROOT, inc)):
                        edges[(src, dst)].append(f"{rel} -> {inc}")
    graph = defaultdict(set)
    for (a, b), why in sorted(edges.items()):
        graph[a].add(b)
        print(f"{a} -> {b} ({len(why)})")
        if show_files:
            for line in why:
                print(f"    {line}")
    # cycles: strongly connected components with more than one folder
    index, low, stack, on, sccs, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                sccs.append(sorted(comp))

    for v in list(graph):
        if v not in index:
            visit(v)
    if sccs:
        for c in sccs:
            print("cycle: " + " <-> ".join(c))
        return 1
    print("no cycles between folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
