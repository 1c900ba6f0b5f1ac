#!/usr/bin/env python3
"""The include graph of src/ by folder.

Prints the graph in Graphviz form (folder -> folder, with the number of
includes) and exits with status 1 when a folder includes a header of a folder
that is not below it, when a header outside the GUI folders includes a Qt
Widgets header, or when files include each other in a loop. For the loop
check a header and the source beside it are one unit (foo.h and foo.cpp):
foo.cpp including bar.h and bar.h including foo.h is a loop.

    scripts/include_graph.py [SRC_DIR]            check, print the graph
    scripts/include_graph.py [SRC_DIR] | dot -Tpng > graph.png
    scripts/include_graph.py --self-test          the loop check on made-up trees
"""
import collections
import pathlib
import re
import sys

# Each folder may include itself and the folders listed for it.
ALLOWED = {
    "base": set(),
    "config": {"base"},
    "imaging": {"base"},
    "barcodes": {"base", "imaging"},
    "script": {"base", "config", "imaging", "barcodes"},
    "update": {"base"},
    "widgets": {"base"},
    "editor": {"base", "config", "imaging", "barcodes", "script", "update", "widgets"},
    "app": {"base", "config", "imaging", "barcodes", "script", "update", "widgets", "editor"},
}
GUI_FOLDERS = {"widgets", "editor", "app"}
WIDGET_HEADERS = re.compile(
    r'#include\s*<(QtWidgets/\w+|Q(Widget|Dialog|MainWindow|Label|PushButton|AbstractButton|LineEdit|'
    r'MessageBox|Application|Layout|HBoxLayout|VBoxLayout|GridLayout|ScrollArea|Splitter|TreeWidget|'
    r'ProgressDialog|ProgressBar|CheckBox|FileDialog|StyleFactory|ToolButton|PlainTextEdit|Frame|'
    r'DialogButtonBox|ListWidget|HeaderView|ScrollBar|StyleOption\w*|Style|Menu|Action))>')
INCLUDE = re.compile(r'#include\s*"([a-z_]+)/[^"]+"')
INCLUDED_FILE = re.compile(r'#include\s*"([a-z_]+/[^"]+)\.h"')


def unit_of(relative: pathlib.Path) -> str:
    """The unit of a file: its path below src/ without the extension."""
    return relative.with_suffix("").as_posix()


def include_loops(units: dict) -> list:
    """One loop per group of units that reach each other, as unit names from
    the first unit back to it; `units` maps a unit to the units it includes."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def connect(start: str) -> None:
        # Tarjan's strongly connected components, without recursion.
        work = [(start, iter(sorted(units.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in units:
                    continue
                if target not in index:
                    index[target] = low[target] = counter[0]
                    counter[0] += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(units.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[unit] = min(low[unit], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    groups.append(set(group))

    for unit in sorted(units):
        if unit not in index:
            connect(unit)

    loops = []
    for group in groups:
        # The shortest way from the group's first unit back to it.
        first = min(group)
        came_from = {first: None}
        queue = collections.deque([first])
        end = None
        while queue and end is None:
            unit = queue.popleft()
            for target in sorted(units.get(unit, ())):
                if target == first:
                    end = unit
                    break
                if target in group and target not in came_from:
                    came_from[target] = unit
                    queue.append(target)
        path = [first]
        while end is not None and end != first:
            path.insert(1, end)
            end = came_from[end]
        loops.append((path + [first], sorted(group)))
    return sorted(loops)


def self_test() -> int:
    """The loop check on small made-up trees: each case's loops as unit lists."""
    cases = [
        ("a header and its source with one other header, no loop",
         {"base/a.h": "", "base/a.cpp": '#include "base/a.h"\n#include "base/b.h"', "base/b.h": ""}, []),
        ("a source including a header that includes the source's own header",
         {"base/a.h": "", "base/a.cpp": '#include "base/b.h"', "base/b.h": '#include "base/a.h"'},
         [["base/a", "base/b", "base/a"]]),
        ("three headers in a ring",
         {"base/a.h": '#include "base/b.h"', "base/b.h": '#include "base/c.h"', "base/c.h": '#include "base/a.h"'},
         [["base/a", "base/b", "base/c", "base/a"]]),
    ]
    import tempfile
    failed = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            units = collections.defaultdict(set)
            for relative, text in files.items():
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                (root / relative).write_text(text)
                unit = unit_of(pathlib.Path(relative))
                units[unit].update(t for t in INCLUDED_FILE.findall(text) if t != unit)
            found = [loop for loop, _ in include_loops(units)]
        if found != expected:
            failed += 1
            print(f"{name}: expected {expected}, found {found}", file=sys.stderr)
    return 1 if failed else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    edges = collections.Counter()
    problems = []
    units = collections.defaultdict(set)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        unit = unit_of(path.relative_to(src))
        units[unit]
        for included in INCLUDED_FILE.findall(text):
            if included != unit:
                units[unit].add(included)
        for target in INCLUDE.findall(text):
            if target == folder:
                continue
            edges[(folder, target)] += 1
            if target not in ALLOWED.get(folder, set()):
                problems.append(f"{path.relative_to(src)} includes a header of {target}/, which is not below {folder}/")
        if folder not in GUI_FOLDERS and WIDGET_HEADERS.search(text):
            problems.append(f"{path.relative_to(src)} includes a Qt Widgets header outside the GUI folders")
    for loop, group in include_loops(units):
        problems.append(f"include loop: {' -> '.join(loop)} (units in the loop: {', '.join(group)})")
    print("digraph includes {")
    for (a, b), n in sorted(edges.items()):
        print(f'  "{a}" -> "{b}" [label="{n}"];')
    print("}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
