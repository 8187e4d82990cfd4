#!/usr/bin/env python3
"""readme_commands_test.py SOURCE_DIR LUMIVEX: every command README.md shows exists and runs with --help.

Commands are the lines of the fenced code blocks (each must be one) and the inline code spans whose first
word is a program: a file of the repository (scripts/...), the program itself (lumivex), or a program on
PATH. Each answers "<command> --help" with status 0 and some text, within a minute.
"""
import os
import re
import shutil
import subprocess
import sys

src, lumivex = sys.argv[1], sys.argv[2]
text = open(os.path.join(src, "README.md"), encoding="utf-8").read()


def resolve(word):
    """The program a command's first word names, or None."""
    if word == "lumivex":
        return lumivex
    if "/" in word and not word.startswith(("/", "$", "./", "<")):
        path = os.path.join(src, word)
        return path if os.path.isfile(path) and os.access(path, os.X_OK) else None
    if re.fullmatch(r"[a-z][a-z0-9.+-]*", word):
        return shutil.which(word)
    return None


commands = []  # (shown text, must be a command)
for block in re.findall(r"^```[a-z]*\n(.*?)^```", text, re.S | re.M):
    for line in block.splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            commands.append((line, True))
prose = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
for span in re.findall(r"`([^`\n]+)`", prose):
    first = span.split()[0]
    if first.startswith("scripts/"):
        commands.append((span, True))
    elif resolve(first) and not first.endswith("/"):
        commands.append((span, False))

failures = []
checked = set()
env = dict(os.environ)
env.pop("DISPLAY", None)
for shown, required in commands:
    words = shown.split()
    if words[0] == "sudo":
        words = words[1:]
    program = resolve(words[0])
    if program is None:
        if required:
            failures.append(f"{shown!r}: {words[0]} does not exist")
        continue
    if program in checked:
        continue
    checked.add(program)
    try:
        run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=60, env=env,
                             cwd=src)
    except subprocess.TimeoutExpired:
        failures.append(f"{shown!r}: {words[0]} --help did not end")
        continue
    if run.returncode != 0 or not (run.stdout.strip() or run.stderr.strip()):
        failures.append(f"{shown!r}: {words[0]} --help ended with {run.returncode}: {run.stderr[:200]}")
    else:
        print(f"ok: {words[0]} --help")

for f in failures:
    print("FAIL:", f)
if not any(c[0].startswith("scripts/") for c in commands):
    print("FAIL: the README shows no command of this repository")
    sys.exit(1)
sys.exit(1 if failures else 0)
