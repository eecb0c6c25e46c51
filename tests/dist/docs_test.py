#!/usr/bin/python3
"""Checks the README and the pages in docs/.

    docs_test.py links SOURCE_DIR     every relative link and anchor resolves,
                                      and every page in docs/ is linked from
                                      the README
    docs_test.py cli-page SOURCE_DIR  docs/cli.md is what tools/man-to-markdown.py
                                      makes of the manual page
"""

import difflib
import pathlib
import re
import subprocess
import sys

FENCE = re.compile(r"^(```|~~~).*?^\1[^\n]*$", re.M | re.S)
CODE_SPAN = re.compile(r"(`+).+?\1", re.S)
COMMENT = re.compile(r"<!--.*?-->", re.S)
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$", re.M)


def prose(text):
    """The text without code and comments, where links are not links."""
    text = FENCE.sub("", text)
    text = COMMENT.sub("", text)
    return CODE_SPAN.sub("", text)


def anchors(text):
    """The anchors that headings get when the page is shown as HTML: lower
    case, punctuation dropped, spaces as hyphens, repeats numbered."""
    seen, result = {}, set()
    for _, title in HEADING.findall(FENCE.sub("", text)):
        title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", title)  # a link's text
        slug = re.sub(r"[^\w\- ]", "", title.strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def check_links(src):
    failures = []
    readme = src / "README.md"
    pages = [readme] + sorted((src / "docs").glob("*.md"))
    linked_from_readme = set()
    for page in pages:
        for target in LINK.findall(prose(page.read_text(encoding="utf-8"))):
            if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # an address elsewhere: not checked, no network
            path, _, anchor = target.partition("#")
            resolved = (page.parent / path).resolve() if path else page
            where = f"{page.relative_to(src)}: link to {target}"
            if not resolved.exists():
                failures.append(f"{where}: no such file")
                continue
            if page == readme:
                linked_from_readme.add(resolved)
            if anchor:
                if resolved.suffix != ".md":
                    failures.append(f"{where}: an anchor into a file that is not a page")
                elif anchor not in anchors(resolved.read_text(encoding="utf-8")):
                    failures.append(f"{where}: no heading with that anchor")
    for page in pages[1:]:
        if page.resolve() not in linked_from_readme:
            failures.append(f"{page.relative_to(src)} is not linked from README.md")
    return failures


def check_cli_page(src):
    page = src / "docs" / "cli.md"
    command = ["/usr/bin/python3", "tools/man-to-markdown.py", "dist/tornel-cli.1.in"]
    made = subprocess.run(command, cwd=src, capture_output=True, text=True)
    if made.returncode != 0:
        return [f"{' '.join(command)} failed: {made.stderr.strip()}"]
    have = page.read_text(encoding="utf-8")
    if have == made.stdout:
        return []
    diff = difflib.unified_diff(have.splitlines(), made.stdout.splitlines(),
                                "docs/cli.md", "from the manual page", lineterm="")
    return ["docs/cli.md differs from the manual page; rerun "
            f"{' '.join(command)} > docs/cli.md\n" + "\n".join(diff)]


def main():
    check, src = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
    failures = {"links": check_links, "cli-page": check_cli_page}[check](src)
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
