#!/usr/bin/env python3
"""Fails when a layer includes a header of a layer that it does not link.

The table holds one line per layer: its name, its folders (searched with their subfolders),
its flat folders (their own files only) and the targets it links, each list comma-separated
and "-" or empty when there is none. A header belongs to the layer whose folder is the longest
prefix of its path. Headers without a source file of their own in the host-record folders
(scene/source, state/source) and in base/math are records and header-only maths that any
layer may include.
"""
import os
import re
import sys

OPEN_FOLDERS = ("scene/source/", "state/source/", "base/math/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp")


def read_table(path):
    layers = {}
    for line in open(path):
        fields = line.rstrip("\n").split(" ")
        if not fields[0]:
            continue
        fields += [""] * (4 - len(fields))
        split = lambda text: [item for item in text.split(",") if item]
        layers[fields[0]] = (split(fields[1]), split(fields[2]), split(fields[3]))
    return layers


def main(table_path, root):
    layers = read_table(table_path)
    folders = []  # (prefix, layer, flat)
    for name, (dirs, flat_dirs, _) in layers.items():
        folders += [(d.rstrip("/") + "/", name, False) for d in dirs]
        folders += [(d.rstrip("/") + "/", name, True) for d in flat_dirs]

    def layer_of(path):
        best = None
        for prefix, name, flat in folders:
            if not path.startswith(prefix) or (flat and "/" in path[len(prefix):]):
                continue
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, name)
        return best[1] if best else None

    def linked(name, seen):
        for dep in layers[name][2]:
            if dep in layers and dep not in seen:
                seen.add(dep)
                linked(dep, seen)
        return seen

    def open_to_all(header):
        stem, _ = os.path.splitext(header)
        return header.startswith(OPEN_FOLDERS) and not os.path.exists(os.path.join(root, stem + ".cpp"))

    faults = []
    for prefix, name, flat in folders:
        allowed = linked(name, {name})
        top = os.path.join(root, prefix)
        for folder, subfolders, files in os.walk(top):
            if flat:
                subfolders.clear()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root)
                if layer_of(path) != name:
                    continue
                with open(os.path.join(folder, file), errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(1)
                        owner = layer_of(header)
                        if owner is None or owner in allowed or open_to_all(header):
                            continue
                        faults.append(f"{path}:{number}: {name} includes {header} of {owner}")
    for fault in faults:
        print(fault)
    print(f"layers: {len(layers)} checked, {len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
