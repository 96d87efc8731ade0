#!/usr/bin/env python3
"""Lists the functions declared in a header of one top folder of src/ and defined
in a file of another, and fails on any not in tools/foreign_definitions.txt.

Usage: tools/check_definitions.py [--all]
  --all  print every such function, listed or not

A reader of a folder sees what its headers declare and expects to find it defined
in that folder: what a higher folder provides reaches a lower one through a port
(an interface or a registered callback the higher folder fills at wiring). A
declaration and a definition match when their scope (namespaces and classes),
name and parameter types are the same. The list of known ones only shrinks: the
check also fails when a listed function is defined in its own folder again (or
is gone), so take it off.
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
KNOWN_FILE = os.path.join(ROOT, "tools", "foreign_definitions.txt")

TOKEN = re.compile(r"""
    (?P<skip>\s+|//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<word>[A-Za-z_]\w*)
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>::|->|\.\.\.|.)
""", re.S | re.X)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:[^\n\\]|\\.)*", re.M | re.S)
# Words after a declarator's ")" that still end a function's declaration.
AFTER_PARAMS = {"const", "volatile", "noexcept", "override", "final", "&", "&&", "throw", "->", "=", ":", "{",
                "Q_DECL_NOTHROW", "[", "]"}
# Words that make a statement something else than a function's declaration.
NOT_A_FUNCTION = {"typedef", "using", "friend", "return", "static_assert", "operator", "template", "decltype",
                  "enum", "namespace"}
BUILTIN = {"int", "char", "short", "long", "unsigned", "signed", "double", "float", "bool", "void", "auto",
           "wchar_t", "char8_t", "char16_t", "char32_t"}
TYPE_PREFIX = {"const", "volatile", "struct", "class", "enum", "typename", "::"}
ACCESS = {"public", "protected", "private", "signals", "slots", "Q_SIGNALS", "Q_SLOTS"}
QT_MACRO = re.compile(r"^Q_[A-Z_]+$")


def tokens(text):
    text = PREPROCESSOR.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        if kind == "skip":
            continue
        out.append('""' if kind in ("raw", "string", "char") else m.group(0))
    return out


def closing(toks, i, open_, close):
    """The index of the token closing the `open_` at toks[i]."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j] == open_:
            depth += 1
        elif toks[j] == close:
            depth -= 1
            if depth == 0:
                return j
    return len(toks) - 1


def split_params(toks):
    params, current, depth = [], [], 0
    for t in toks:
        if t in "(<[{":
            depth += 1
        elif t in ")>]}":
            depth -= 1
        if t == "," and depth == 0:
            params.append(current)
            current = []
        else:
            current.append(t)
    if current:
        params.append(current)
    return params


def param_type(toks):
    """A parameter's type, without its name, its default and its qualifiers of scope."""
    depth, cut = 0, len(toks)
    for i, t in enumerate(toks):
        if t in "(<[{":
            depth += 1
        elif t in ")>]}":
            depth -= 1
        elif t == "=" and depth == 0:
            cut = i
            break
    toks = toks[:cut]
    # The parameters of a function type inside it lose their names too.
    nested, i = [], 0
    while i < len(toks):
        if toks[i] == "(":
            end = closing(toks, i, "(", ")")
            nested.append(signature(toks[i + 1:end]))
            i = end + 1
        else:
            nested.append(toks[i])
            i += 1
    toks = nested
    while toks[:2] == ["[", "["]:  # [[maybe_unused]]
        toks = toks[closing(toks, 1, "[", "]") + 2:]
    if (len(toks) > 1 and re.match(r"^[A-Za-z_]\w*$", toks[-1]) and toks[-1] not in BUILTIN
            and toks[-2] not in TYPE_PREFIX):
        toks = toks[:-1]
    # Scope qualifiers differ between a header and its source (`Event` and `cal::Event`).
    kept = []
    for i, t in enumerate(toks):
        if t == "::" or (i + 1 < len(toks) and toks[i + 1] == "::"):
            continue
        kept.append(t)
    if kept and kept[0] == "const" and not {"*", "&", "&&"} & set(kept):
        kept = kept[1:]  # a by-value parameter's const is not part of the signature
    text = ""
    for t in kept:
        if text and re.match(r"\w", t) and re.match(r".*\w$", text):
            text += " "
        text += t
    return text


def signature(toks):
    params = [param_type(p) for p in split_params(toks)]
    return "()" if params in ([], ["void"]) else "(" + ", ".join(params) + ")"


def function_in(stmt):
    """(qualified name parts, parameter tokens, index after ")") of the function a
    statement declares or defines, or None."""
    if NOT_A_FUNCTION & set(stmt):
        return None
    depth = 0
    for i, t in enumerate(stmt):
        if t == "(" and depth == 0:
            if i == 0 or not re.match(r"^~?[A-Za-z_]\w*$", stmt[i - 1]):
                return None
            if "=" in stmt[:i]:
                return None
            end = closing(stmt, i, "(", ")")
            after = stmt[end + 1] if end + 1 < len(stmt) else None
            if after is not None and after not in AFTER_PARAMS:
                # a call inside a type, as in `std::function<void(int)> f(...)`
                depth = 0
                continue
            name = [stmt[i - 1]]
            j = i - 2
            if j >= 0 and stmt[j] == "~":
                name[0] = "~" + name[0]
                j -= 1
            while j >= 1 and stmt[j] == "::" and re.match(r"^[A-Za-z_]\w*$", stmt[j - 1]):
                name.insert(0, stmt[j - 1])
                j -= 2
            return name, stmt[i + 1:end], end + 1
        if t in "<[":
            depth += 1
        elif t in ">]":
            depth = max(0, depth - 1)
    return None


def strip_macros(stmt):
    out, i = [], 0
    while i < len(stmt):
        t = stmt[i]
        if QT_MACRO.match(t):
            i = closing(stmt, i + 1, "(", ")") + 1 if i + 1 < len(stmt) and stmt[i + 1] == "(" else i + 1
            continue
        out.append(t)
        i += 1
    return out


def scan(path, rel):
    """(declarations, definitions) of a file: lists of (scope-qualified name, signature),
    with, for a definition, whether its declarator names its scope."""
    with open(path, errors="replace") as f:
        toks = tokens(f.read())
    declarations, definitions = [], []
    # Each scope: (kind, name): kind "namespace", "class" or "other".
    scopes, stmt, i, anonymous = [], [], 0, 0

    def where():
        return [name for kind, name in scopes if kind in ("namespace", "class") and name]

    def in_code():
        return all(kind != "other" for kind, _ in scopes)

    while i < len(toks):
        t = toks[i]
        if t == ";":
            s = strip_macros(stmt)
            in_class = bool(scopes) and scopes[-1][0] == "class"
            found = function_in(s) if s and in_code() and (in_class or s[0] != "static") else None
            if found:
                name, params, _ = found
                declarations.append(("::".join(where() + name), signature(params)))
            stmt = []
        elif t == ":" and stmt and stmt[-1] in ACCESS and scopes and scopes[-1][0] == "class":
            stmt = []
        elif t == "{" and stmt.count("(") > stmt.count(")"):
            # a default argument's braces: part of the statement
            end = closing(toks, i, "{", "}")
            stmt.extend(toks[i:end + 1])
            i = end
        elif t == "{":
            s = strip_macros(stmt)
            if s and s[0] == "namespace" or s[:2] == ["inline", "namespace"]:
                names = [w for w in s[s.index("namespace") + 1:] if w != "::"]
                if not names:
                    anonymous += 1
                    names = [f"(anonymous {rel} {anonymous})"]
                for n in names:
                    scopes.append(("namespace", n))
                scopes.append(("mark", len(names)))
                i += 1
                stmt = []
                continue
            if s[:1] == ["extern"] and len(s) <= 2:
                scopes.append(("mark", 0))
                i += 1
                stmt = []
                continue
            found = function_in(s) if in_code() else None
            if found and "=" not in s[:s.index("(")]:
                name, params, _ = found
                static = s[0] == "static" and (not scopes or scopes[-1][0] != "class")
                if not static:
                    definitions.append(("::".join(where() + name), signature(params), len(name) > 1))
                i = closing(toks, i, "{", "}") + 1
                stmt = []
                continue
            head = [w for w in s if w not in ("template",)]
            kinds = [w for w in head if w in ("class", "struct", "union")]
            if kinds and "(" not in s and "=" not in s and in_code():
                k = s.index(kinds[0])
                rest = [w for w in s[k + 1:] if re.match(r"^[A-Za-z_]\w*$", w) and w not in ("final",)
                        and not QT_MACRO.match(w) and not w.isupper()]
                scopes.append(("class", rest[0] if rest else ""))
                i += 1
                stmt = []
                continue
            scopes.append(("other", ""))
            i = closing(toks, i, "{", "}")
            scopes.pop()
            stmt = []
            i += 1
            # `struct X {...} x;` and `= {...};` end at the ";" that follows
            continue
        elif t == "}":
            if scopes:
                kind, n = scopes.pop()
                if kind == "mark":
                    for _ in range(n):
                        scopes.pop()
            stmt = []
        else:
            stmt.append(t)
        i += 1
    return declarations, definitions


def top(rel):
    return rel.split("/")[0]


def foreign(src):
    """(header, qualified name, signature, defining file) of every function declared
    in a header of one top folder and defined in a file of another, sorted."""
    declared, defined = {}, {}
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, src)
            declarations, definitions = scan(path, rel)
            if name.endswith(".h"):
                for key in declarations:
                    declared.setdefault(key, set()).add(rel)
            for name_, sig, qualified in definitions:
                defined.setdefault((name_, sig), [set(), False])[0].add(rel)
                defined[name_, sig][1] |= qualified
    by_name = {}
    for name, sig in declared:
        by_name.setdefault(name, []).append(sig)
    found = set()
    for (name, sig), (sources, qualified) in defined.items():
        sigs = by_name.get(name, [])
        # The same types; or else, for a definition named with its scope (which must
        # have been declared), as many parameters: a type may be named through an alias.
        if sig in sigs:
            matches = [sig]
        else:
            matches = [s for s in sigs if qualified and arity(s) == arity(sig)]
        for match in matches:
            headers = declared[name, match]
            for source in sources:
                if not any(top(h) == top(source) for h in headers):
                    found.update((header, name, match, source) for header in headers)
    return sorted(found)


def arity(sig):
    return 0 if sig == "()" else len(split_params(tokens(sig[1:-1])))


def line_of(item):
    header, name, sig, source = item
    return f"{header} {name}{sig} -> {source}"


def read_known(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.split("#", 1)[0].strip() for line in f if line.split("#", 1)[0].strip()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--src", default=SRC, help=argparse.SUPPRESS)  # another tree (the script's tests)
    parser.add_argument("--known-file", default=KNOWN_FILE, help=argparse.SUPPRESS)
    args = parser.parse_args()

    lines = [line_of(item) for item in foreign(args.src)]
    known = read_known(args.known_file)
    name = os.path.relpath(args.known_file, ROOT) if args.known_file.startswith(ROOT) else args.known_file
    new = [line for line in lines if line not in known]
    gone = [line for line in known if line not in lines]
    print(f"functions declared in one top folder of src/ and defined in another: {len(lines)}")
    for line in lines if args.all else new:
        print("  " + line + ("" if line in known else f"  (not in {name})"))
    for line in gone:
        print(f"  no longer defined away from its header: remove it from {name}: {line}")
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
