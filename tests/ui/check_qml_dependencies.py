#!/usr/bin/env python3
"""Fails when a view imports a QML module the Debian package does not depend on.

    check_qml_dependencies.py DEPENDENCY_FILE QML_IMPORT_DIR SOURCE_FOLDER...

Reads the package's QML modules from DEPENDENCY_FILE ("qml <module>
<package>" lines), every import of the .qml files under the source folders,
and the qmldir files of the installed Qt modules in QML_IMPORT_DIR. Checks:

- every module a view imports is listed;
- every module those modules import or depend on (their qmldir files) is
  listed too, since Debian's QML module packages do not pull in each other;
- each listed module's qmldir belongs to the package named for it, where
  dpkg knows the file.
"""

import os
import re
import shutil
import subprocess
import sys

IMPORT = re.compile(r"^\s*import\s+([A-Za-z_][\w.]*)", re.MULTILINE)
QMLDIR_IMPORT = re.compile(r"^\s*(?:import|depends)\s+([A-Za-z_][\w.]*)", re.MULTILINE)
OWN_MODULE = "Tarnwick"


def read_listed(path):
    listed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words or words[0] != "qml":
                continue
            if len(words) != 3:
                sys.exit(f"{path}:{number}: expected 'qml <module> <package>'")
            listed[words[1]] = words[2]
    return listed


def view_imports(folders):
    imports = {}
    for folder in folders:
        for directory, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(".qml"):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    for module in IMPORT.findall(f.read()):
                        if module != OWN_MODULE:
                            imports.setdefault(module, []).append(path)
    return imports


def qmldir_path(import_dir, module):
    return os.path.join(import_dir, *module.split("."), "qmldir")


def qmldir_imports(import_dir, module):
    path = qmldir_path(import_dir, module)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return QMLDIR_IMPORT.findall(f.read())


def owner(path):
    if not shutil.which("dpkg-query"):
        return None
    result = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], capture_output=True, text=True)
    if result.returncode != 0:
        result = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return result.stdout.split(":", 1)[0].strip()


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    dependency_file, import_dir, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    listed = read_listed(dependency_file)
    faults = []

    imports = view_imports(folders)
    if not imports:
        faults.append("no QML imports found under " + ", ".join(folders))
    for module, files in sorted(imports.items()):
        if module not in listed:
            faults.append(f"{files[0]} imports {module}, which the package does not depend on: "
                          f"add 'qml {module} <package>' to {dependency_file}")

    # What the imported modules bring in themselves.
    seen = set()
    queue = [m for m in imports if listed.get(m) not in (None, "-")]
    while queue:
        module = queue.pop()
        if module in seen:
            continue
        seen.add(module)
        reached = qmldir_imports(import_dir, module)
        if reached is None:
            if listed.get(module) != "shlibs":
                faults.append(f"{module} is not installed here ({qmldir_path(import_dir, module)} is missing)")
            continue
        for other in reached:
            if other not in listed:
                faults.append(f"{module} needs {other}, which the package does not depend on: "
                              f"add 'qml {other} <package>' to {dependency_file}")
            elif listed[other] != "-":
                queue.append(other)

    for module, package in sorted(listed.items()):
        if package in ("-", "shlibs"):
            continue
        path = qmldir_path(import_dir, module)
        if not os.path.exists(path):
            faults.append(f"{module} is listed with {package}, but {path} is missing")
            continue
        found = owner(path)
        if found is not None and found != package:
            faults.append(f"{module} is listed with {package}, but {path} belongs to {found}")

    for fault in faults:
        print(fault)
    print(f"{len(imports)} modules imported by the views, {len(seen)} reached, {len(listed)} listed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
