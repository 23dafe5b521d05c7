#!/usr/bin/env python3
"""Builds a reproducible home folder for the storage-analysis benchmarks.

ROOT/home holds --top top-level folders (visible and hidden), a Library with the usual children,
a Trash and a few loose files; ROOT/Applications holds application bundles. About --entries
entries in all, in nested folders of mixed kinds: photos, videos, music, documents, archives,
files without an extension, node_modules trees of many small files, and a few hundred files of
a megabyte or more. Every 53rd file gets a second hard link in another top-level folder and every
211th a second link in its own folder, so hard links are counted across and within walks. A
finished tree is marked with ".tree-complete" holding its parameters; running again with the same
parameters does nothing.
"""

import argparse
import os
import random
import sys

EXTENSIONS = ["jpg", "png", "heic", "mov", "mp4", "mp3", "flac", "pdf", "docx", "txt", "md",
              "zip", "gz", "dmg", "", "", "", "json", "js", "plist", "db"]
LIBRARY = ["Caches", "Application Support", "Containers", "Group Containers", "Logs",
           "Preferences", "Mail", "Messages", "Safari", "Developer", "Fonts"]


def file_size(rng):
    roll = rng.random()
    if roll < 0.2:
        return 0
    if roll < 0.9994:
        return rng.randint(1, 8000)
    return rng.randint(1_000_000, 3_000_000)


class Builder:
    def __init__(self, root, entries, top, seed):
        self.root = root
        self.home = os.path.join(root, "home")
        self.rng = random.Random(seed)
        self.entries = entries
        self.top = top
        self.count = 0
        self.block = b"x" * 3_000_000
        self.made = []  # (top index, path)

    def file(self, path, top_index, size=None):
        with open(path, "wb") as handle:
            handle.write(self.block[: file_size(self.rng) if size is None else size])
        self.count += 1
        self.made.append((top_index, path))

    def tree(self, base, top_index, budget, depth=0):
        """A folder tree of about budget entries under base."""
        os.makedirs(base, exist_ok=True)
        self.count += 1
        if budget <= 40 or depth >= 5:
            for number in range(max(1, budget - 1)):
                ext = self.rng.choice(EXTENSIONS)
                name = f"f{number:04}" + (f".{ext}" if ext else "")
                self.file(os.path.join(base, name), top_index)
            return
        kind = self.rng.random()
        children = self.rng.randint(3, 12)
        if kind < 0.08:
            # A dependency folder: a few wide folders of small files.
            modules = os.path.join(base, "node_modules")
            self.tree(modules, top_index, budget // 2, depth + 1)
            budget -= budget // 2
        loose = self.rng.randint(0, 20)
        for number in range(min(loose, budget // 4)):
            ext = self.rng.choice(EXTENSIONS)
            self.file(os.path.join(base, f"loose{number:03}" + (f".{ext}" if ext else "")),
                      top_index)
        budget -= min(loose, budget // 4)
        for child in range(children):
            self.tree(os.path.join(base, f"d{child:02}"), top_index, budget // children,
                      depth + 1)

    def build(self):
        per_top = self.entries * 8 // 10 // self.top
        for index in range(self.top):
            name = f"folder{index:02}" if index % 5 else f".hidden{index:02}"
            self.tree(os.path.join(self.home, name), index, per_top)
        library = os.path.join(self.home, "Library")
        per_library = self.entries // 10 // len(LIBRARY)
        for offset, name in enumerate(LIBRARY):
            self.tree(os.path.join(library, name), self.top + offset, per_library)
        self.tree(os.path.join(self.home, ".Trash"), self.top + len(LIBRARY), 2000)
        for number in range(5):
            self.file(os.path.join(self.home, f"loose{number}.pdf"), -1)
        apps = os.path.join(self.root, "Applications")
        per_app = self.entries // 10 // 40
        for number in range(40):
            bundle = os.path.join(apps, f"App{number:02}.app", "Contents")
            self.tree(bundle, -2, per_app)
        self.links()

    def links(self):
        files = [entry for entry in self.made if entry[0] >= 0]
        for number, (top_index, path) in enumerate(files):
            if number % 53 == 0:
                other = files[(number * 7919) % len(files)]
                if other[0] != top_index:
                    target = os.path.join(os.path.dirname(other[1]), f"link{number}")
                    os.link(path, target)
                    self.count += 1
            elif number % 211 == 0:
                os.link(path, path + ".again")
                self.count += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--entries", type=int, default=500_000)
    parser.add_argument("--top", type=int, default=40)
    parser.add_argument("--seed", type=int, default=14)
    args = parser.parse_args()
    marker = os.path.join(args.root, ".tree-complete")
    wanted = f"entries={args.entries} top={args.top} seed={args.seed}\n"
    if os.path.exists(marker):
        with open(marker) as handle:
            if handle.read() == wanted:
                return 0
        print(f"{args.root} holds another tree; remove it first", file=sys.stderr)
        return 1
    if os.path.exists(args.root) and os.listdir(args.root):
        print(f"{args.root} is not empty; remove it first", file=sys.stderr)
        return 1
    builder = Builder(args.root, args.entries, args.top, args.seed)
    builder.build()
    with open(marker, "w") as handle:
        handle.write(wanted)
    print(f"made {builder.count} entries under {args.root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
