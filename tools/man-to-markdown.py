#!/usr/bin/python3
"""Writes a manual page's roff source as a Markdown page.

    /usr/bin/python3 tools/man-to-markdown.py dist/tornel-cli.1.in > docs/cli.md

docs/cli.md is made this way, so that the page and `man tornel-cli` say the
same; a test fails when docs/cli.md differs from what this script writes.
Only the man(7) macros and escapes the manual pages use are known; anything
else stops the script with an error naming the line, rather than being
dropped.
"""

import re
import sys

# roff escapes: special characters by name, and the escapes that only steer
# the formatter (\& zero width, \% no hyphenation).
CHARACTERS = {
    "-": "-", "e": "\\", "&": "", "%": "", " ": " ", "~": " ", "|": "", "^": "",
    "(aq": "'", "(dq": '"', "(em": "—", "(en": "–", "(pc": "·", "(mu": "×",
    "(*S": "Σ", "(*p": "π", "(<=": "≤", "(>=": "≥", "(+-": "±", "(co": "©",
    "(lq": "“", "(rq": "”", "(oq": "‘", "(cq": "’", "(bu": "•", "(de": "°",
    "(rs": "\\", "(ga": "`", "(ti": "~", "(ha": "^", "(->": "→", "(<-": "←",
}
FONTS = {"B": "**", "I": "*", "R": "", "P": None}
ESCAPE = re.compile(r"\\(\(..|\[[^\]]*\]|f[BIRP]|.)")
BREAK = "  \n"  # a hard line break in Markdown
MARKDOWN_SPECIAL = re.compile(r"([\\*_`<\[\]])")


class ManError(Exception):
    pass


def plain(text, number):
    """The text of a roff line with escapes resolved and no font changes."""

    def replace(match):
        name = match.group(1)
        if name.startswith("f"):
            return ""
        if name.startswith("["):
            name = "(" + name[1:-1]  # \[aq] is \(aq
        if name not in CHARACTERS:
            raise ManError(f"line {number}: unknown escape \\{name}")
        return CHARACTERS[name]

    return ESCAPE.sub(replace, text)


def runs(text, number, base=""):
    """The text's pieces with their Markdown markers; \\fP and \\fR return
    to the base font of the line (that of .B or .I, or roman)."""
    pieces, font, pos = [], base, 0
    for match in ESCAPE.finditer(text):
        name = match.group(1)
        if name.startswith("f"):
            pieces.append((font, plain(text[pos:match.start()], number)))
            pos = match.end()
            font = FONTS[name[1]] or base
    pieces.append((font, plain(text[pos:], number)))
    return pieces


def render(pieces):
    return "".join(marked(mark, text) for mark, text in merge(pieces))


def inline(text, number, base=""):
    """A roff text line as Markdown: bold is strong, italic is emphasis."""
    return render(runs(text, number, base))


def merge(runs):
    merged = []
    for mark, run in runs:
        if merged and merged[-1][0] == mark:
            merged[-1] = (mark, merged[-1][1] + run)
        elif run:
            merged.append((mark, run))
    return merged


def marked(mark, text):
    """Text in a font; Markdown's markers must touch the text they mark."""
    escaped = MARKDOWN_SPECIAL.sub(r"\\\1", text)
    core = escaped.strip(" ")
    if not mark or not core:
        return escaped
    lead = escaped[:len(escaped) - len(escaped.lstrip(" "))]
    trail = escaped[len(escaped.rstrip(" ")):]
    return f"{lead}{mark}{core}{mark}{trail}"


def arguments(text):
    """The arguments of a macro line, with roff's double quotes."""
    args, current, quoted, i = [], "", False, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            if quoted and text[i + 1:i + 2] == '"':
                current += '"'
                i += 1
            else:
                quoted = not quoted
        elif c == " " and not quoted:
            if current:
                args.append(current)
            current = ""
        else:
            current += c
        i += 1
    if current:
        args.append(current)
    return args


def alternate(args, fonts, number):
    """.BR, .IR, .RB, ...: the arguments joined, their fonts alternating."""
    pieces = []
    for i, arg in enumerate(args):
        pieces += runs(arg, number, FONTS[fonts[i % 2]])
    return render(pieces)


def title_case(heading):
    return heading[:1] + heading[1:].lower()


def convert(source):
    blocks = []     # finished Markdown blocks
    words = []      # the paragraph being filled, one entry per roff line
    state = {"item": False, "tag": False, "example": None}

    def flush():
        if words:
            text = " ".join(words).replace(BREAK + " ", BREAK)
            if state["item"]:
                text = "- " + text.replace("\n", "\n  ")
            blocks.append(text)
            words.clear()
        state["item"] = False

    def add(text):
        """A piece of running text; after .TP the first one is the item's tag."""
        if state["tag"]:
            flush()
            state["tag"] = False
            state["item"] = True
            text += BREAK
        words.append(text)

    for number, line in enumerate(source.splitlines(), 1):
        if state["example"] is not None:
            if line.startswith((".EE", ".fi")):
                blocks.append("\n".join(["```"] + state["example"] + ["```"]))
                state["example"] = None
            else:
                state["example"].append(plain(line, number))
            continue
        if line.startswith('.\\"') or line == ".":
            continue
        if not line.startswith("."):
            add(inline(line, number))
            continue
        name, _, rest = line[1:].partition(" ")
        args = arguments(rest)
        if name == "TH":
            blocks.append(f"# {plain(args[0], number).lower()}({args[1]})")
        elif name in ("SH", "SS"):
            flush()
            level = "##" if name == "SH" else "###"
            blocks.append(f"{level} {title_case(plain(' '.join(args), number))}")
        elif name in ("PP", "P", "LP", "RS", "RE", "sp"):
            flush()
        elif name == "TP":
            flush()
            state["tag"] = True
        elif name == "IP":
            flush()
            if args:
                state["tag"] = True
                add(inline(args[0], number))
            state["item"] = True
        elif name in ("EX", "nf"):
            flush()
            state["example"] = []
        elif name == "br":
            if words:
                words[-1] += BREAK
        elif name in ("B", "I"):
            add(inline(" ".join(args), number, FONTS[name]))
        elif len(name) == 2 and set(name) <= set("BIR") and name[0] != name[1]:
            add(alternate(args, name, number))
        else:
            raise ManError(f"line {number}: unknown macro .{name}")
    flush()
    return "\n\n".join(blocks) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: man-to-markdown.py PAGE.1.in")
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        source = f.read()
    try:
        body = convert(source)
    except ManError as error:
        sys.exit(f"{path}: {error}")
    command = f"/usr/bin/python3 tools/man-to-markdown.py {path}"
    header, _, rest = body.partition("\n")
    note = (f"<!-- Made from {path} by tools/man-to-markdown.py: edit the manual page, "
            f"then run\n     {command} > docs/cli.md -->")
    sys.stdout.write(f"{header}\n\n{note}\n{rest}")


if __name__ == "__main__":
    main()
