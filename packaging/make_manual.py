#!/usr/bin/env python3
"""Writes the manual page and the bash completion of tovik-convert from its
own --help and --list-types texts, so that both always list what the program
takes. Usage: make_manual.py PROGRAM MANPAGE COMPLETION"""
import re
import subprocess
import sys

program, manpage, completion = sys.argv[1:4]
help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
types_text = subprocess.run([program, "--list-types"], capture_output=True, text=True, check=True).stdout

option_line = re.compile(r"^  (?:(-\w, )|    )(--[\w-]+.*?)(?:\s{2,}(.*))?$")
continuation = re.compile(r"^\s{20,}(\S.*)$")


def roff(text):
    return text.replace("\\", "\\\\").replace("-", "\\-")


usage, options, epilogue, description = [], [], [], []
section = "usage"
for line in help_text.splitlines():
    if section == "usage":
        if not line.strip():
            section = "description"
        else:
            usage.append(line.split(None, 1)[1] if line.startswith("Usage:") else line.strip())
        continue
    match = option_line.match(line)
    if section == "options" and re.match(r"^\S.*:$", line):
        options.append([None, line[:-1]])  # a group heading ("Expert options:")
    elif match:
        section = "options"
        spec = (match.group(1) or "") + match.group(2).strip()
        options.append([spec, match.group(3) or ""])
    elif section == "options" and continuation.match(line):
        options[-1][1] += " " + continuation.match(line).group(1)
    elif section == "description":
        if line.strip():
            description.append(line)
    elif line.strip():
        epilogue.append(line)

with open(manpage, "w") as out:
    out.write('.TH TOVIK-CONVERT 1 "" "Tovik Video Converter" "User Commands"\n')
    out.write(".SH NAME\ntovik-convert \\- convert video files to VCD, SVCD, DVD, MPEG, AVI and Windows Media\n")
    out.write(".SH SYNOPSIS\n")
    for line in usage:
        out.write(".B " + roff(line.split(" ", 1)[0]) + "\n" + roff(line.split(" ", 1)[1] if " " in line else "") + "\n.br\n")
    out.write(".SH DESCRIPTION\n" + "\n".join(roff(line) for line in description) + "\n")
    out.write(".SH OPTIONS\n")
    for spec, text in options:
        if spec is None:
            out.write(".SS " + roff(text) + "\n")
        else:
            out.write(".TP\n.B " + roff(spec) + "\n" + roff(text) + "\n")
    out.write(".SH OUTPUT TYPES\n.nf\n" + roff(types_text) + ".fi\n")
    out.write(".SH EXIT STATUS\n" + "\n".join(roff(line) for line in epilogue) + "\n")

names = sorted({name for spec, _ in options if spec for name in re.findall(r"(?:^|(?<=[\s,]))(--[\w-]+|-\w)(?=[,\s]|$)", spec)})
types = [line.split()[0] for line in types_text.splitlines() if line.strip()]
valued = sorted({name for spec, _ in options if spec for name in re.findall(r"(--[\w-]+) [^-\s]", spec)})
with open(completion, "w") as out:
    out.write("# bash completion for tovik-convert, written from its --help\n")
    out.write("_tovik_convert() {\n")
    out.write('  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"\n')
    out.write('  case "$prev" in\n')
    out.write("    -t|--type) COMPREPLY=($(compgen -W \"%s\" -- \"$cur\")); return ;;\n" % " ".join(types))
    out.write("    %s) return ;;\n" % "|".join(v for v in valued if v not in ("--type", "--output", "--disc-image")))
    out.write("  esac\n")
    out.write('  if [[ "$cur" == -* ]]; then\n')
    out.write('    COMPREPLY=($(compgen -W "%s" -- "$cur"))\n' % " ".join(names))
    out.write("  else\n    COMPREPLY=($(compgen -f -- \"$cur\"))\n  fi\n}\n")
    out.write("complete -o filenames -F _tovik_convert tovik-convert\n")
