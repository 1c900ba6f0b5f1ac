#!/usr/bin/env python3
"""The include graph of src/ by folder.

Prints the graph in Graphviz form (folder -> folder, with the number of
includes) and exits with status 1 when a folder includes a header of a folder
that is not below it, or when a header outside the GUI folders includes a Qt
Widgets header.

    scripts/include_graph.py [SRC_DIR]            check, print the graph
    scripts/include_graph.py [SRC_DIR] | dot -Tpng > graph.png
"""
import collections
import pathlib
import re
import sys

# Each folder may include itself and the folders listed for it.
ALLOWED = {
    "base": set(),
    "config": {"base"},
    "photos": {"base"},
    "script": {"base", "config", "photos"},
    "update": {"base"},
    "widgets": {"base"},
    "editor": {"base", "config", "photos", "script", "update", "widgets"},
    "app": {"base", "config", "photos", "script", "update", "widgets", "editor"},
}
GUI_FOLDERS = {"widgets", "editor", "app"}
WIDGET_HEADERS = re.compile(
    r'#include\s*<(QtWidgets/\w+|Q(Widget|Dialog|MainWindow|Label|PushButton|AbstractButton|LineEdit|'
    r'MessageBox|Application|Layout|HBoxLayout|VBoxLayout|GridLayout|ScrollArea|Splitter|TreeWidget|'
    r'ProgressDialog|ProgressBar|CheckBox|FileDialog|StyleFactory|ToolButton|PlainTextEdit|Frame|'
    r'DialogButtonBox|ListWidget|HeaderView|ScrollBar|StyleOption\w*|Style|Menu|Action))>')
INCLUDE = re.compile(r'#include\s*"([a-z_]+)/[^"]+"')


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    edges = collections.Counter()
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        for target in INCLUDE.findall(text):
            if target == folder:
                continue
            edges[(folder, target)] += 1
            if target not in ALLOWED.get(folder, set()):
                problems.append(f"{path.relative_to(src)} includes a header of {target}/, which is not below {folder}/")
        if folder not in GUI_FOLDERS and WIDGET_HEADERS.search(text):
            problems.append(f"{path.relative_to(src)} includes a Qt Widgets header outside the GUI folders")
    print("digraph includes {")
    for (a, b), n in sorted(edges.items()):
        print(f'  "{a}" -> "{b}" [label="{n}"];')
    print("}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
