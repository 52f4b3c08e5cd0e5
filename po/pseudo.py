#!/usr/bin/env python3
"""Turns a catalogue whose translations repeat the English (msgen's output) into the pseudo-language:
every translation bracketed in ⟦ ⟧ with its letters accented, so that a text shown without going
through the catalogue stands out. Placeholders ({0}, %s), markup, entities, escapes and
mnemonic underscores are kept as they are, so every pseudo text still works where it is used.

    pseudo.py IN.po OUT.po"""

import re
import sys

ACCENTED = dict(zip(
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "ȧƀĉđéƒĝĥîĵķĺɱñöþǫŕšŧûṽŵẋýžÅƁĈĐÉƑĜĤÎĴĶĹṀÑÖÞǪŔŠŦÛṼŴẊÝŽ"))
# What a translation must keep: a numbered argument, a printf specifier, markup, an entity and a
# string escape of the catalogue's own syntax.
KEPT = re.compile(r"\{\d+\}|%(?:\d+\$)?[-+ 0#]*\d*(?:\.\d+)?[a-zA-Z%]|<[^>]*>|&[#\w]+;|\\.")


def transform(text):
    out, at = [], 0
    for kept in KEPT.finditer(text):
        out.append("".join(ACCENTED.get(c, c) for c in text[at:kept.start()]))
        out.append(kept.group(0))
        at = kept.end()
    out.append("".join(ACCENTED.get(c, c) for c in text[at:]))
    return "".join(out)


def entries(lines):
    """The catalogue as blocks separated by blank lines."""
    block = []
    for line in lines:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []
    if block:
        yield block


def pseudo(block):
    if "msgid \"\"" in block and any("Content-Type:" in line for line in block):
        text = "\n".join(block)
        text = text.replace("charset=CHARSET", "charset=UTF-8")
        text = re.sub(r'"Plural-Forms: [^"]*"', r'"Plural-Forms: nplurals=2; plural=(n != 1);\\n"', text)
        text = text.replace('"Language: \\n"', '"Language: en@pseudo\\n"')
        return [line for line in text.split("\n") if line != "#, fuzzy"]
    out, in_msgstr, pieces = [], False, []

    def flush():
        if pieces:
            first, last = 0, len(pieces) - 1
            while first < last and pieces[first][1] == "":
                first += 1
            for i, (prefix, content) in enumerate(pieces):
                content = transform(content)
                # The catalogue's check wants leading and trailing line breaks kept where they are.
                if i == first:
                    lead = re.match(r"(?:\\n)*", content).end()
                    content = content[:lead] + "⟦" + content[lead:]
                if i == last:
                    trail = len(content) - len(re.search(r"(?:\\n)*$", content).group(0))
                    content = content[:trail] + "⟧" + content[trail:]
                out.append(f'{prefix}"{content}"')
            pieces.clear()

    for line in block:
        match = re.match(r'^(msgstr(?:\[\d+\])? )"(.*)"$', line)
        if match:
            flush()
            in_msgstr = True
            pieces.append((match.group(1), match.group(2)))
        elif in_msgstr and line.startswith('"'):
            pieces.append(("", line[1:-1]))
        else:
            flush()
            in_msgstr = False
            out.append(line)
    flush()
    return out


def main(source, target):
    with open(source, encoding="utf-8") as f:
        blocks = list(entries(f.read().split("\n")))
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n\n".join("\n".join(pseudo(block)) for block in blocks) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
