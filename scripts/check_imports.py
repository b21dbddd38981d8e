"""Checks the import graph of the package python/orrim: prints each module with the
modules of the package it imports (the package under python/, or under the folder
given as the first argument), and exits 1 on a cycle or on a module below the
facade that imports it.

Each import is one of three kinds, read from the syntax tree:
  top       at module level: run when the module is imported;
  deferred  inside a function or method: run on the first call;
  typing    under ``if TYPE_CHECKING:``: read by the type checker only, never run.
A cycle is sought among the top and deferred imports together: a deferred import
only moves the moment a circle closes, it does not open it. Typing imports are
listed but left out of the cycle search, since they never run.

``from .pkg import name`` is an edge to ``pkg.name`` when that is a module of the
package and to ``pkg`` otherwise; the parent packages Python imports on the way are
not edges of their own.

The facade rule: only the modules of the top floor (FACADE_USERS) may import
``orrim.sky``, and they may do so at any kind."""

from __future__ import annotations

import ast
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent / "python"
PACKAGE = "orrim"
FACADE = "orrim.sky"
# The top floor: the facade itself and what stands on it.
FACADE_USERS = {"orrim", "orrim.sky", "orrim.cli", "orrim.cli_sky", "orrim.scale",
                "orrim.__main__", "orrim.web"}
KINDS = ("top", "deferred", "typing")


def modules(root: pathlib.Path) -> dict[str, pathlib.Path]:
    """{dotted module name: file} for every .py file of the package."""
    found = {}
    for path in sorted((root / PACKAGE).rglob("*.py")):
        parts = list(path.relative_to(root).with_suffix("").parts)
        if parts[-1] == "__init__":
            parts.pop()
        found[".".join(parts)] = path
    return found


def _is_type_checking(test: ast.expr) -> bool:
    return (isinstance(test, ast.Name) and test.id == "TYPE_CHECKING") or (
        isinstance(test, ast.Attribute) and test.attr == "TYPE_CHECKING")


def _imports(tree: ast.AST) -> list[tuple[ast.Import | ast.ImportFrom, str]]:
    """Every import statement with its kind."""
    out: list[tuple[ast.Import | ast.ImportFrom, str]] = []

    def walk(node: ast.AST, kind: str) -> None:
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.Import, ast.ImportFrom)):
                out.append((child, kind))
            elif isinstance(child, ast.If) and _is_type_checking(child.test):
                for sub in child.body:
                    walk_one(sub, "typing")
                for sub in child.orelse:
                    walk_one(sub, kind)
            elif isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
                walk(child, "typing" if kind == "typing" else "deferred")
            else:
                walk(child, kind)

    def walk_one(node: ast.AST, kind: str) -> None:
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            out.append((node, kind))
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            walk(node, "typing" if kind == "typing" else "deferred")
        else:
            walk(node, kind)

    walk(tree, "top")
    return out


def import_graph(root: pathlib.Path = ROOT) -> dict[str, dict[str, set[str]]]:
    """{module: {kind: set of imported package modules}}."""
    mods = modules(root)
    graph: dict[str, dict[str, set[str]]] = {}
    for name, path in mods.items():
        is_package = path.name == "__init__.py"
        here = name.split(".") if is_package else name.split(".")[:-1]
        edges: dict[str, set[str]] = {k: set() for k in KINDS}
        for node, kind in _imports(ast.parse(path.read_text(), str(path))):
            targets = []
            if isinstance(node, ast.Import):
                targets = [alias.name for alias in node.names]
            else:
                if node.level:
                    base = here[:len(here) - node.level + 1]
                    stem = ".".join(base + ([node.module] if node.module else []))
                else:
                    stem = node.module or ""
                for alias in node.names:
                    sub = f"{stem}.{alias.name}"
                    targets.append(sub if sub in mods else stem)
            for target in targets:
                while target and target not in mods:   # a name inside a module
                    target = target.rpartition(".")[0]
                if target and target != name:
                    edges[kind].add(target)
        graph[name] = edges
    return graph


def cycles(graph: dict[str, dict[str, set[str]]]) -> list[list[str]]:
    """The cycles among run-time imports (top and deferred), each as a list of modules."""
    runtime = {m: sorted(e["top"] | e["deferred"]) for m, e in graph.items()}
    found: list[list[str]] = []
    state: dict[str, str] = {}

    def walk(node: str, stack: list[str]) -> None:
        state[node] = "open"
        stack.append(node)
        for nxt in runtime.get(node, ()):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                walk(nxt, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(runtime):
        if node not in state:
            walk(node, [])
    return found


def facade_faults(graph: dict[str, dict[str, set[str]]]) -> list[str]:
    """Modules below the top floor that import the facade."""
    return [f"{m} imports {FACADE} ({kind})" for m, e in sorted(graph.items())
            for kind in KINDS if FACADE in e[kind] and m not in FACADE_USERS]


def listing(graph: dict[str, dict[str, set[str]]]) -> str:
    short = len(PACKAGE) + 1
    lines = []
    for m in sorted(graph):
        parts = [f"{kind}: {', '.join(sorted(t[short:] or PACKAGE for t in graph[m][kind]))}"
                 for kind in KINDS if graph[m][kind]]
        lines.append(f"{m[short:] or PACKAGE:24} " + ("; ".join(parts) if parts else "-"))
    return "\n".join(lines)


def main(argv: list[str]) -> int:
    graph = import_graph(pathlib.Path(argv[1]) if len(argv) > 1 else ROOT)
    print(listing(graph))
    faults = [" -> ".join(c) for c in cycles(graph)]
    faults = [f"import cycle: {c}" for c in faults] + facade_faults(graph)
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        return 1
    print(f"{len(graph)} modules, no import cycle, the facade imported from the top only")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
