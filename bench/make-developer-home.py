#!/usr/bin/env python3
"""Builds a reproducible home folder shaped like a developer's, for the walk benchmarks.

About --entries entries (files, folders and links) in all: git repositories under Code/ with
sources, a ".git" folder and the build folders of their tools (node_modules beside package.json,
target beside Cargo.toml, build and .gradle beside build.gradle, .venv with pyvenv.cfg), every
build folder with its marker; documents, downloads and pictures; tool folders the walk never
enters (Library, .cache, .npm, go/pkg, an application bundle). Large files (a few hundred, from
200 MB to 2 GB) are sparse. Duplicate groups of 1 to 3 MB files hold real content, with a few
hard links and files of equal size but other content among them. A finished tree is marked with
".tree-complete" holding its parameters; running again with the same parameters does nothing.
"""

import argparse
import hashlib
import os
import random
import struct
import sys

MB = 1_000_000


def sparse(path, size):
    with open(path, "wb") as handle:
        handle.truncate(size)


class Home:
    def __init__(self, root, rng):
        self.root = root
        self.rng = rng
        self.entries = 0

    def folder(self, relative):
        path = os.path.join(self.root, relative)
        if not os.path.isdir(path):
            parent = os.path.dirname(relative)
            if parent and parent != relative:
                self.folder(parent)
            os.mkdir(path)
            self.entries += 1
        return path

    def file(self, relative, size=None):
        path = os.path.join(self.root, relative)
        self.folder(os.path.dirname(relative))
        if size is None:
            size = 0 if self.rng.random() < 0.3 else self.rng.randint(1, 2048)
        with open(path, "wb") as handle:
            handle.write(b"x" * size)
        self.entries += 1
        return path

    def tree(self, relative, folders, files_per_folder, depth):
        """A nested tree: `folders` sub-folders per level down to `depth`, files in each."""
        for number in range(files_per_folder):
            self.file(os.path.join(relative, f"f{number:03}.js"))
        if depth == 0:
            return
        for number in range(folders):
            sub = os.path.join(relative, f"d{number:02}")
            self.folder(sub)
            self.tree(sub, folders, files_per_folder, depth - 1)


def make_repository(home, relative, kind):
    home.folder(relative)
    git = os.path.join(relative, ".git")
    home.folder(os.path.join(git, "refs", "heads"))
    home.folder(os.path.join(git, "objects"))
    with open(os.path.join(home.root, git, "HEAD"), "w") as handle:
        handle.write("ref: refs/heads/main\n")
    home.entries += 1
    for bucket in range(12):
        for number in range(5):
            home.file(os.path.join(git, "objects", f"{bucket:02x}", f"{number:038x}"))
    home.file(os.path.join(relative, "README.md"))
    home.tree(os.path.join(relative, "src"), folders=4, files_per_folder=6, depth=2)
    if kind == "node":
        home.file(os.path.join(relative, "package.json"))
        for package in range(60):
            home.tree(os.path.join(relative, "node_modules", f"pkg{package:03}"),
                      folders=2, files_per_folder=6, depth=1)
        home.tree(os.path.join(relative, ".next", "cache"), folders=3, files_per_folder=5, depth=1)
    elif kind == "rust":
        home.file(os.path.join(relative, "Cargo.toml"))
        home.tree(os.path.join(relative, "target", "debug"), folders=6, files_per_folder=8, depth=2)
    elif kind == "gradle":
        home.file(os.path.join(relative, "build.gradle"))
        home.tree(os.path.join(relative, "build", "classes"), folders=5, files_per_folder=8, depth=2)
        home.tree(os.path.join(relative, ".gradle", "caches"), folders=3, files_per_folder=4, depth=1)
    else:
        home.tree(os.path.join(relative, ".venv", "lib"), folders=5, files_per_folder=8, depth=2)
        home.file(os.path.join(relative, ".venv", "pyvenv.cfg"))
    write_git_files(home, relative)


BUILD_FOLDERS = {"node_modules", ".next", "target", "build", ".gradle", ".venv", ".git"}


def write_git_files(home, relative):
    """The configuration and index of a clone: every file outside the build folders tracked."""
    repository = os.path.join(home.root, relative)
    tracked = []
    for folder, subfolders, files in os.walk(repository):
        subfolders[:] = [name for name in subfolders if name not in BUILD_FOLDERS]
        for name in files:
            tracked.append(os.path.relpath(os.path.join(folder, name), repository).encode())
    tracked.sort()
    index = bytearray(b"DIRC" + struct.pack(">II", 2, len(tracked)))
    for name in tracked:
        start = len(index)
        index += struct.pack(">10I", 0, 0, 0, 0, 0, 0, 0o100644, 0, 0, 0)
        index += hashlib.sha1(name).digest()
        index += struct.pack(">H", min(len(name), 0xFFF)) + name
        index += b"\0" * (8 - (len(index) - start) % 8)
    index += hashlib.sha1(index).digest()
    git = os.path.join(repository, ".git")
    with open(os.path.join(git, "index"), "wb") as handle:
        handle.write(index)
    with open(os.path.join(git, "config"), "w") as handle:
        handle.write("[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n")
    home.entries += 2


def make_large_files(home, count):
    places = ["Movies", "Downloads", "Documents/Archives", "Code/datasets", "Pictures/Raw"]
    for number in range(count):
        folder = home.folder(places[number % len(places)])
        extension = ["mkv", "zip", "iso", "bin", "dmg"][number % 5]
        size = home.rng.randint(200 * MB, 2000 * MB)
        sparse(os.path.join(folder, f"large{number:03}.{extension}"), size)
        home.entries += 1


def make_duplicates(home, groups):
    folder = home.folder("Documents/Copies")
    other = home.folder("Downloads/Again")
    for group in range(groups):
        size = home.rng.randint(1 * MB, 3 * MB)
        content = bytes(home.rng.getrandbits(8) for _ in range(4096)) * (size // 4096 + 1)
        content = content[:size]
        copies = 2 + group % 2
        first = None
        for copy in range(copies):
            path = os.path.join(folder if copy % 2 == 0 else other, f"dup{group:03}-{copy}.bin")
            with open(path, "wb") as handle:
                handle.write(content)
            home.entries += 1
            first = first or path
        if group % 5 == 0:
            os.link(first, os.path.join(other, f"dup{group:03}-link.bin"))
            home.entries += 1
        if group % 4 == 0:
            # Same length, other content: only the partial read tells them apart.
            with open(os.path.join(folder, f"same-size{group:03}.bin"), "wb") as handle:
                handle.write(b"\x00" + content[1:])
            home.entries += 1


def build(root, entries, seed):
    rng = random.Random(seed)
    home = Home(root, rng)
    home.folder("")
    # Places the walk never enters.
    home.tree("Library/Caches/com.example", folders=8, files_per_folder=10, depth=2)
    home.tree(".cache/pip", folders=8, files_per_folder=10, depth=2)
    home.tree(".npm/_cacache", folders=8, files_per_folder=10, depth=2)
    home.tree("go/pkg/mod/example.com", folders=6, files_per_folder=10, depth=2)
    home.tree("Documents/Old Thing.app/Contents", folders=4, files_per_folder=5, depth=2)
    home.tree("Documents/Notes", folders=6, files_per_folder=12, depth=2)
    home.tree("Pictures/Albums", folders=8, files_per_folder=15, depth=2)
    make_large_files(home, 300)
    make_duplicates(home, 40)
    kinds = ["node", "node", "node", "rust", "gradle", "python"]
    number = 0
    while home.entries < entries:
        owner = f"Code/org{number % 8}"
        make_repository(home, os.path.join(owner, f"repo{number:03}"), kinds[number % len(kinds)])
        number += 1
    return home.entries, number


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the home folder to create")
    parser.add_argument("--entries", type=int, default=300_000)
    parser.add_argument("--seed", type=int, default=20240612)
    arguments = parser.parse_args()

    marker = os.path.join(arguments.root, ".tree-complete")
    parameters = f"entries={arguments.entries} seed={arguments.seed} indexed\n"
    if os.path.exists(marker):
        with open(marker) as handle:
            if handle.read() == parameters:
                return 0
        print(f"{arguments.root} holds another tree; remove it first", file=sys.stderr)
        return 1
    if os.path.exists(arguments.root) and os.listdir(arguments.root):
        print(f"{arguments.root} is not empty; remove it first", file=sys.stderr)
        return 1
    made, repositories = build(arguments.root, arguments.entries, arguments.seed)
    with open(marker, "w") as handle:
        handle.write(parameters)
    print(f"made {made} entries, {repositories} repositories in {arguments.root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
