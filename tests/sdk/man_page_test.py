#!/usr/bin/env python3
"""A man page against its program's own help: every long option the help lists (the program's
and each subcommand's) is in the page, the page names no option the program lacks, it names
every subcommand, and groff renders it without a warning.

    man_page_test.py PROGRAM PAGE
"""
import re
import subprocess
import sys

LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def help_text(program, *words):
    done = subprocess.run([program, *words, "--help"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(words)} --help: exit status {done.returncode}")
    return done.stdout


def subcommands(text):
    """The names under a "Subcommands:" heading, as CLI11 lists them."""
    names = []
    listing = False
    for line in text.splitlines():
        if line.strip() == "Subcommands:":
            listing = True
        elif listing and line.startswith("  ") and line.strip():
            names.append(line.split()[0])
        elif listing and not line.strip():
            listing = False
    return names


def main():
    program, page_path = sys.argv[1], sys.argv[2]
    top = help_text(program)
    commands = subcommands(top)
    options = set(LONG_OPTION.findall(top))
    for command in commands:
        options |= set(LONG_OPTION.findall(help_text(program, command)))

    with open(page_path, encoding="utf-8") as page_file:
        page = page_file.read()
    # The page writes a hyphen as \- ; read it as the help prints it.
    plain = page.replace("\\-", "-")
    documented = set(LONG_OPTION.findall(plain))

    faults = [f"{option}: in --help, not in the page" for option in sorted(options - documented)]
    faults += [f"{option}: in the page, not in --help" for option in sorted(documented - options)]
    faults += [f"subcommand {command}: not in the page" for command in commands
               if not re.search(rf"^\.(B|TP|SH).*\b{re.escape(command)}\b", plain, re.M)]
    rendered = subprocess.run(["groff", "-man", "-ww", "-z", page_path], capture_output=True,
                              text=True)
    if rendered.returncode != 0 or rendered.stderr:
        faults.append(f"groff: {rendered.stderr.strip() or rendered.returncode}")
    for fault in faults:
        print(f"{page_path}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{page_path}: {len(options)} options and {len(commands)} subcommands, all documented")


main()
