#!/usr/bin/env python3
"""Fails when the code asks for a Material icon the app does not carry.

An icon is drawn by name (common/ui/material_icon.h); a name without a file in
tools/material_icons.txt draws nothing, silently. This reads src/ and collects
every name the code asks for:
  - a string literal handed to an icon function (materialQIcon, ovIconPixmap,
    paintMaterialIcon, OvIconSource, …);
  - a literal given to a variable or member whose name holds "icon" (an
    assignment, a designated initialiser, either side of a ?: choice);
  - the literal in the icon member's place of each row of a table whose row
    type has a member named *icon* (`Row table[] = {{…}, …}`, `Row{…}`).
It prints each unknown name as file:line: name and exits 1 when there is one.
`--self-test` checks the reader on small samples.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ICON_FUNCTIONS = ("materialQIcon", "ovIconPixmap", "paintMaterialIcon", "paintOvIcon", "OvIconSource",
                  "findMaterialIcon", "materialIconResource")
ICON_CALL = re.compile(r'\b(?:' + "|".join(ICON_FUNCTIONS) + r')\s*\(')
# A literal as the code writes it: plain, or in one of Qt's wrappers.
LITERAL = r'(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|QString::fromUtf8)?\s*\(?\s*"([^"\\]*)"'
NAME = re.compile(r'^[a-z][a-z0-9_]*$')
STRING_TYPES = re.compile(r'\b(QString|QLatin1String|QStringView|std::string|QByteArray)\b|\bchar\s*\*')
# Members named for an icon that hold something else: a picture's path, a
# weather code, an object name.
NOT_MATERIAL = re.compile(r'(path|url|file|image|img|emoji|text|key|kind|code|mode|categor|only|size)', re.I)
# Names that are no Material icon although they stand where one could: the
# weather page's hand-painted state pictures (its StateIcon draws them by kind).
HAND_PAINTED = {
    "src/weather/ui/weather_app_widget.cpp": {"cloud_off", "cloud_sync", "pin", "pin_off", "sync"},
}


def known_names(root):
    names = set()
    with open(os.path.join(root, "tools", "material_icons.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.add(line.split("=", 1)[0].strip())
    return names


# A string or character literal (kept), or a comment (blanked).
LITERAL_OR_COMMENT = re.compile(r'"(?:[^"\\]|\\.)*"?|\'(?:[^\'\\]|\\.)*\'?|//[^\n]*|/\*.*?(?:\*/|\Z)', re.S)


def strip_comments(text):
    """The text with comments blanked (lines and string literals kept in place)."""
    def blank(m):
        t = m.group(0)
        if t[0] in "\"'":
            return t
        return re.sub(r'[^\n]', ' ', t)
    return LITERAL_OR_COMMENT.sub(blank, text)


def past_literal(text, at):
    """The index just past the string or character literal that starts at `at`."""
    j = at + 1
    while j < len(text) and text[j] != text[at]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def matching(text, open_at):
    """The index of the brace or parenthesis that closes the one at `open_at`."""
    pairs = {"{": "}", "(": ")", "[": "]"}
    stack = []
    i = open_at
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            i = past_literal(text, i)
            continue
        if c in pairs:
            stack.append(pairs[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                return i
        i += 1
    return len(text) - 1


def split_top(text):
    """The comma-separated parts of `text` outside any nesting."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            i = past_literal(text, i)
            continue
        if c in "{([":
            depth += 1
        elif c in "})]":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def icon_members(text):
    """Row type name -> place of its icon member, for structs whose members are listed plainly."""
    out = {}
    for m in re.finditer(r'\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{', text):
        body = text[m.end():matching(text, m.end() - 1)]
        members = []
        depth = 0
        statement = ""
        for ch in body:
            if ch in "{(":
                depth += 1
            elif ch in "})":
                depth -= 1
            if depth == 0 and ch == ";":
                statement = statement.strip()
                # A data member: "Type name", "Type name = …" or "Type name{…}"; no functions.
                head = re.split(r'=|\{', statement, 1)[0].strip()
                if statement and "(" not in head and not re.match(r'(using|typedef|friend|static|enum|struct|class)\b', head) \
                        and not head.endswith(":"):
                    head = re.sub(r'^(public|private|protected)\s*:\s*', '', head)
                    words = re.findall(r'[\w:*&<>]+', head)
                    if len(words) >= 2:
                        members.append((words[-1], head))
                statement = ""
            elif depth == 0 or ch not in "":
                statement += ch
        for place, (name, head) in enumerate(members):
            if "icon" in name.lower() and STRING_TYPES.search(head) and not NOT_MATERIAL.search(name.replace("icon", "").replace("Icon", "")):
                out[m.group(1)] = place
                break
    return out


class Rows(dict):
    """Row type name -> place of its icon member, with one pattern for all the types' rows
    (one pass over a file instead of two a type)."""

    def patterns(self):
        if not hasattr(self, "_patterns") or self._patterns[0] != len(self):
            names = "|".join(sorted(map(re.escape, self), key=len, reverse=True))
            single = re.compile(r'\b(' + names + r')\s*\{')
            table = re.compile(r'(?:\b(' + names + r')\s+\w+\s*\[\s*\w*\s*\]|\b(?:std::array|std::vector|QList|QVector)\s*<\s*'
                               r'(?:const\s+)?(' + names + r')\b[^>]*>\s*\w+)\s*=?\s*\{')
            self._patterns = (len(self), (single, table))
        return self._patterns[1]


def literal_of(part):
    m = re.fullmatch(r'\s*' + LITERAL + r'\s*\)?\s*', part)
    return m.group(1) if m else None


def asked_names(text, rows):
    """(offset, name) of each icon name `text` asks for; `rows` maps row types to their icon member's place."""
    found = []
    for m in ICON_CALL.finditer(text):
        args = split_top(text[m.end():matching(text, m.end() - 1)])
        for arg in args[:2]:  # the name is the first argument, or the second after a painter
            name = literal_of(arg)
            if name is not None:
                found.append((m.start(), name))
    # A variable or member named for an icon, given literals (either side of a
    # choice; in a braced list of pairs, the second of each).
    for m in re.finditer(r'(?<![\w"])(\.?\w*[iI]con\w*)\s*(=(?!=)|\{)', text):
        if NOT_MATERIAL.search(m.group(1).replace("icon", "").replace("Icon", "")):
            continue
        if re.search(r'\b(namespace|struct|class|enum)\s*$', text[max(0, m.start() - 20):m.start()]):
            continue
        brace = m.group(2) == "{" or text[m.end():].lstrip().startswith("{")
        if brace:
            open_at = text.index("{", m.end() - 1)
            for part in split_top(text[open_at + 1:matching(text, open_at)]):
                if part.startswith("{"):
                    part = (split_top(part[1:matching(part, 0)]) or [""])[-1]
                name = literal_of(part)
                if name is not None:
                    found.append((m.start(), name))
            continue
        end = text.find(";", m.end())
        value = text[m.end():end if end > 0 else len(text)]
        # A designated initialiser ends at the next member.
        value = split_top(value)[0] if value.strip() else value
        for branch in re.split(r'[?:]', re.sub(LITERAL + r'\s*\)?', lambda l: '"' + l.group(1) + '"', value)):
            name = literal_of(branch)
            if name is not None:
                found.append((m.start(), name))
    # Rows of tables: `Row{…}`, and the `{…}` rows of `Row name[] = {…}` or a container of Row.
    row_patterns = rows.patterns() if rows else None
    if row_patterns:
        single, table = row_patterns
        for m in single.finditer(text):
            place = rows[m.group(1)]
            parts = split_top(text[m.end():matching(text, m.end() - 1)])
            if len(parts) > place and not parts[0].startswith("."):
                name = literal_of(parts[place])
                if name is not None:
                    found.append((m.start(), name))
        for m in table.finditer(text):
            place = rows[m.group(1) or m.group(2)]
            for row in split_top(text[m.end():matching(text, m.end() - 1)]):
                if row.startswith("{"):
                    parts = split_top(row[1:matching(row, 0)])
                    if len(parts) > place:
                        name = literal_of(parts[place])
                        if name is not None:
                            found.append((m.start(), name))
    return [(at, name) for at, name in found if NAME.match(name)]


def sources(root):
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                path = os.path.join(folder, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    yield os.path.relpath(path, root), strip_comments(fh.read())


def check(root):
    names = known_names(root)
    files = list(sources(root))
    rows = Rows()
    for _, text in files:
        rows.update(icon_members(text))
    unknown = []
    for path, text in files:
        for at, name in asked_names(text, rows):
            if name not in names and name not in HAND_PAINTED.get(path, ()):
                unknown.append(f"{path}:{text.count(chr(10), 0, at) + 1}: {name}")
    return sorted(set(unknown))


def self_test():
    sample = '''
struct Action { int type; QString label; const char* icon; int colour; };
const Action kActions[] = {
    {1, QStringLiteral("a"), "tips_and_updates", 0xFF},
    {2, QStringLiteral("b"), "flag_outlined", 0xFF},
};
struct ViewModel { QString label; QString icon; };
const ViewModel v = ViewModel{QStringLiteral("日"), QStringLiteral("calendar_view_day")};
void f(QPainter& p) {
  paintMaterialIcon(p, QStringLiteral("arrow_forward"), r, c);  // "not_me" in a comment
  button->setIcon(materialQIcon(QStringLiteral("close_x"), 16, c));
  item.icon = empty ? QStringLiteral("inbox") : QStringLiteral("folder_outlined");
  label->setObjectName(QStringLiteral("icon_label"));
  const QString iconPath = QStringLiteral("pin");
}
'''
    rows = Rows(icon_members(sample))
    assert rows == {"Action": 2, "ViewModel": 1}, rows
    got = sorted(name for _, name in asked_names(strip_comments(sample), rows))
    want = sorted(["tips_and_updates", "flag_outlined", "calendar_view_day", "arrow_forward", "close_x", "inbox",
                   "folder_outlined"])
    assert got == want, got
    print("self-test passed")


def main():
    if "--self-test" in sys.argv:
        self_test()
        return 0
    unknown = check(ROOT)
    for line in unknown:
        print(line)
    if unknown:
        print(f"{len(unknown)} icon names without a file (add them to tools/material_icons.txt and run "
              "tools/gen_material_icons.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
