"""Checks the file-level include graph of src/: no file may reach itself through its
project includes, and in kernels/ only the two kernel handles (spk_kernel.*,
pck_kernel.*) may include a header of evaluators/. Prints each fault and exits 1."""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
HANDLES = {"spk_kernel", "pck_kernel"}


def include_graph(src):
    """{file: [included files]} for every .hpp/.cpp under src, paths relative to src."""
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".hpp", ".cpp"):
            continue
        rel = path.relative_to(src).as_posix()
        edges = []
        for name in INCLUDE.findall(path.read_text()):
            for base in (src, path.parent):
                target = base / name
                if target.is_file():
                    edges.append(target.resolve().relative_to(src.resolve()).as_posix())
                    break
        graph[rel] = edges
    return graph


def cycles(graph):
    """Every include cycle found by a depth-first walk, each as a list of files."""
    found = []
    state = {}

    def walk(node, stack):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, ()):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                walk(nxt, stack)
        stack.pop()
        state[node] = "done"

    for node in graph:
        if node not in state:
            walk(node, [])
    return found


def layer_faults(graph):
    """Includes of evaluators/ from kernels/ files other than the two handles."""
    faults = []
    for node, edges in graph.items():
        if not node.startswith("kernels/"):
            continue
        if pathlib.PurePosixPath(node).stem in HANDLES:
            continue
        faults += [f"{node} includes {e}" for e in edges if e.startswith("evaluators/")]
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parents[1] / "src")
    graph = include_graph(src)
    faults = [f"include cycle: {' -> '.join(c)}" for c in cycles(graph)]
    faults += [f"layering: {f} (only the kernel handles may reach evaluators/)"
               for f in layer_faults(graph)]
    for fault in faults:
        print(fault)
    edges = sum(len(e) for e in graph.values())
    print(f"include graph of {src}: {len(graph)} files, {edges} edges, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
