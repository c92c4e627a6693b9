#!/usr/bin/env python3
"""Checks the manual page and the bash completion against the program's --help.

Usage: check_docs.py VELMORA MANPAGE COMPLETION

For the program and each subcommand its --help lists: the manual page's section
"velmora COMMAND" describes exactly these options (an option the page lacks, or one the program
no longer has, fails), and for an option with a fixed set of values ({a,b}) names every value in
its paragraph; the completion, run by bash with bash-completion loaded, offers exactly the
command's long options after "--", the subcommands after "velmora", and exactly the values after
such an option.
"""
import os
import re
import subprocess
import sys

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def help_text(velmora, *args):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run([velmora, *args, "--help"], capture_output=True, text=True,
                          env=env, check=True).stdout


def parse_help(text):
    """Options ({name: [values]}) and subcommands of one --help."""
    options, commands, part = {}, [], None
    for line in text.splitlines():
        if line and not line.startswith(" "):
            part = line.rstrip(":")
            continue
        if part == "Optionen":
            # "  --form TEXT:{plz,order}   description": the values follow the option's type.
            m = re.match(r"\s{2}((?:-\w,)?--[\w-]+)(?: \w+:\{([^}]*)\})?", line)
            if m:
                values = m.group(2)
                for name in m.group(1).split(","):
                    options[name] = values.split(",") if values else []
        elif part == "Unterbefehle":
            m = re.match(r"\s{2}([\w-]+)\s", line)
            if m:
                commands.append(m.group(1))
    return options, commands


def unescape(roff):
    return roff.replace("\\-", "-").replace("\\e", "\\")


def parse_manpage(path, commands):
    """{command: {option: paragraph text}} from the sections .SS "velmora [COMMAND] ..."."""
    sections, current, option_names, paragraph = {}, None, None, []

    def close_paragraph():
        if current is not None and option_names:
            for name in option_names:
                sections[current][name] = " ".join(paragraph)

    lines = open(path, encoding="utf-8").read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith((".SS", ".SH", ".TP")):
            close_paragraph()
            option_names, paragraph = None, []
        if line.startswith(".SS"):
            words = unescape(line[3:]).strip().strip('"').split()
            current = words[1] if len(words) > 1 and words[1] in commands else ""
            sections.setdefault(current, {})
        elif line.startswith(".SH"):
            current = None
        elif line.startswith(".TP") and current is not None and i + 1 < len(lines):
            tag = unescape(lines[i + 1])
            option_names = re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", tag)
            paragraph = [tag]
        elif option_names is not None:
            paragraph.append(unescape(line))
    close_paragraph()
    return sections


def complete(completion, words):
    """What the completion offers for the command line `words` (the last one being typed)."""
    script = f"""
source {BASH_COMPLETION}
source {completion}
COMP_WORDS=({' '.join(f"'{w}'" for w in words)})
COMP_CWORD={len(words) - 1}
COMP_LINE='{' '.join(words)}'
COMP_POINT=${{#COMP_LINE}}
_velmora velmora '{words[-1]}' '{words[-2]}'
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    out = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, text=True,
                         check=True).stdout
    return {w for w in out.split("\n") if w}


def main():
    velmora, manpage, completion = sys.argv[1:4]
    faults = []
    top_options, commands = parse_help(help_text(velmora))
    helps = {"": top_options}
    for command in commands:
        helps[command] = parse_help(help_text(velmora, command))[0]

    page = parse_manpage(manpage, commands)
    for command, options in helps.items():
        where = f"velmora {command}".strip()
        described = page.get(command)
        if described is None:
            faults.append(f"manual page: no section for '{where}'")
            continue
        for name in sorted(set(options) - set(described)):
            faults.append(f"manual page, '{where}': {name} is missing")
        for name in sorted(set(described) - set(options)):
            faults.append(f"manual page, '{where}': {name} is not an option of the program")
        for name, values in options.items():
            text = described.get(name, "")
            for value in values:
                if name in described and not re.search(rf"(?<![\w-]){re.escape(value)}(?![\w-])",
                                                      text):
                    faults.append(f"manual page, '{where}': value {value} of {name} is missing")

    if not os.path.exists(BASH_COMPLETION):
        faults.append(f"{BASH_COMPLETION} is missing (Debian package bash-completion)")
    else:
        offered = complete(completion, ["velmora", ""])
        if offered != set(commands):
            faults.append(f"completion after 'velmora': {sorted(offered)}, "
                          f"the program has {sorted(commands)}")
        for command, options in helps.items():
            prefix = ["velmora"] + ([command] if command else [])
            wanted = {n for n in options if n.startswith("--")}
            offered = complete(completion, prefix + ["--"])
            if offered != wanted:
                faults.append(f"completion of '{' '.join(prefix)} --': missing "
                              f"{sorted(wanted - offered)}, extra {sorted(offered - wanted)}")
            for name, values in options.items():
                if not values:
                    continue
                offered = complete(completion, prefix + [name, ""])
                if offered != set(values):
                    faults.append(f"completion of '{' '.join(prefix)} {name}': "
                                  f"{sorted(offered)}, the program takes {sorted(values)}")

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"manual page and completion follow --help of {len(helps)} commands")
    return 0


if __name__ == "__main__":
    sys.exit(main())
