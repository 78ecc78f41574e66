#!/usr/bin/env python3
"""Prints which folders of src/ include which (with counts), any cycles between folders and any include
against the layer order below.

Usage: scripts/include-graph.py [--files]   (--files also lists the includes behind each edge)
Exit code 1 when the folders form a cycle, a folder includes one above it or a folder has no layer, so it
guards the layering (the test suite runs it).
"""
import os
import re
import sys
from collections import defaultdict

# Lowest first: a folder may include only folders before it (docs/ARCHITECTURE.md, section 2).
LAYERS = ["platform", "game", "structures", "frontend", "multiplayer", "player", "modes", "sandbox", "launch",
          "(root)"]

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
    failed = False
    for c in sccs:
        print("cycle: " + " <-> ".join(c))
        failed = True
    if not sccs:
        print("no cycles between folders")
    folders = {a for a, _ in edges} | {b for _, b in edges}
    for f in sorted(folders - set(LAYERS)):
        print(f"folder without a layer: {f} (add it to LAYERS in {os.path.basename(__file__)})")
        failed = True
    for (a, b), why in sorted(edges.items()):
        if a in LAYERS and b in LAYERS and LAYERS.index(a) < LAYERS.index(b):
            print(f"against the layer order: {a} -> {b}")
            for line in why:
                print(f"    {line}")
            failed = True
    if not failed:
        print("layer order kept: " + " < ".join(LAYERS))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
