#!/usr/bin/env python3
"""Makes a program's manual page and tavuri-cli's bash completion from the
programs' own help texts, so neither can say something the program does not.

  program_docs.py man --program PATH --name NAME --date YYYY-MM-DD --out FILE
                      [--groups] [--check]
  program_docs.py completion --program PATH --out FILE [--check]
  program_docs.py commands --program PATH --out MARKDOWN_FILE [--check]

The manual page holds `PROGRAM --help` word for word (and with --groups,
`PROGRAM GROUP -h` for each command group that help lists). The completion offers the command groups the help lists, each
group's subcommands and the options its help names. With --check nothing is
written: the exit status is 1, with a diff, when FILE differs from what the
program's help makes now (the staged-install test runs it on the installed
programs and files).
"""
import argparse
import difflib
import os
import re
import subprocess
import sys


def help_text(program, *words):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([program, *words], env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} ended with status {done.returncode}: {done.stderr.decode()}")
    return done.stdout.decode("utf-8")


def roff_line(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    # A line that starts with a control character would be read as a request.
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def verbatim(text):
    return [".nf"] + [roff_line(line) for line in text.rstrip("\n").split("\n")] + [".fi"]


def command_groups(main):
    section = re.search(r"命令组:\n((?:  \S.*\n)+)", main)
    return [line.split()[0] for line in section.group(1).splitlines()] if section else []


def manual_page(program, name, date, with_groups):
    main = help_text(program, "--help")
    # Groups that share one help text share one section.
    sections = {}
    for group in command_groups(main) if with_groups else []:
        sections.setdefault(help_text(program, group, "-h"), []).append(group)
    first = main.split("\n", 1)[0]
    version = first.split()[1] if len(first.split()) > 1 else ""
    summary = first.split(" — ", 1)[1] if " — " in first else name
    out = [f'.TH {name.upper()} 1 "{date}" "Oruvelia {version}" "Oruvelia"',
           ".SH NAME", f"{roff_line(name)} \\- {roff_line(summary)}",
           ".SH DESCRIPTION",
           f"The text of \\fB{roff_line(name)} \\-\\-help\\fR:"]
    out += verbatim(main)
    for text, groups in sections.items():
        out += [f'.SH "{", ".join(g.upper() for g in groups)}"',
                f"\\fB{roff_line(name)} {roff_line(groups[0])} \\-h\\fR:"]
        out += verbatim(text)
    others = sorted({"oruvelia", "tavuri-cli"} - {name})
    out += [".SH SEE ALSO", ", ".join(f"\\fB{roff_line(o)}\\fR(1)" for o in others)]
    return "\n".join(out) + "\n"


def group_words(program, group):
    text = help_text(program, group, "-h")
    words = []
    listed = re.search(r"子命令:\n((?:  \S.*\n)+)", text)
    if listed:
        words += [line.split()[0] for line in listed.group(1).splitlines()]
    # Paragraph heads (a subcommand at the start of a line, as `calendars` of the
    # events, which the summary leaves out) and the examples' commands.
    words += re.findall(r"^([a-z][a-z-]*) {2,}\S", text, re.M)
    words += re.findall(rf"tavuri-cli (?:--json )?{re.escape(group)} ([a-z][a-z-]*)", text)
    return text, list(dict.fromkeys(words))


def command_list(program, current):
    main = help_text(program, "--help")
    section = re.search(r"命令组:\n((?:  \S.*\n)+)", main)
    rows = []
    for line in section.group(1).splitlines() if section else []:
        group, summary = line.split(None, 1)
        words = group_words(program, group)[1]
        rows.append(f"- `{group}` ({summary}): " + ", ".join(f"`{w}`" for w in words))
    begin, end = "<!-- commands -->\n", "<!-- /commands -->"
    if begin not in current or end not in current:
        sys.exit("the file has no <!-- commands --> block")
    head, rest = current.split(begin, 1)
    return head + begin + "\n".join(rows) + "\n" + end + rest.split(end, 1)[1]


def completion(program):
    main = help_text(program, "--help")
    groups = command_groups(main)
    if not groups:
        sys.exit("the help lists no command groups")
    globals_ = sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", main.split("全局选项:", 1)[-1].split("\n\n", 1)[0])))
    cases = []
    for group in groups:
        text, words = group_words(program, group)
        options = sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text)) | {"--json"})
        cases.append(f"    {group}) subcommands='{' '.join(words)}'; options='{' '.join(options)}' ;;")
    return f"""# bash completion for tavuri-cli (made from its help texts by tools/program_docs.py)
_tavuri_cli() {{
  local cur words_before group="" subcommands="" options="" i
  cur="${{COMP_WORDS[COMP_CWORD]}}"
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${{COMP_WORDS[i]}}" in
      -*) ;;
      *) if [ -z "$group" ]; then group="${{COMP_WORDS[i]}}"; else words_before=1; fi ;;
    esac
  done
  case "$group" in
{chr(10).join(cases)}
    "") COMPREPLY=($(compgen -W '{' '.join(groups)} {' '.join(globals_)}' -- "$cur")); return ;;
    *) return ;;
  esac
  if [ -z "$words_before" ] && [[ "$cur" != -* ]]; then
    COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$options -h" -- "$cur"))
  fi
}}
complete -F _tavuri_cli tavuri-cli
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["man", "completion", "commands"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--name")
    parser.add_argument("--date")
    parser.add_argument("--groups", action="store_true")
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.kind == "man":
        text = manual_page(args.program, args.name, args.date, args.groups)
    elif args.kind == "commands":
        with open(args.out, encoding="utf-8") as f:
            text = command_list(args.program, f.read())
    else:
        text = completion(args.program)
    if args.check:
        with open(args.out, encoding="utf-8") as f:
            current = f.read()
        if current != text:
            sys.stdout.writelines(difflib.unified_diff(current.splitlines(True), text.splitlines(True),
                                                       args.out, "from the program's help"))
            return 1
        return 0
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
