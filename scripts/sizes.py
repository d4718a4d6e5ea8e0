#!/usr/bin/env python3
"""Lists the C++ files and functions longer than the house limits.

    scripts/sizes.py [--file-limit=N] [--function-limit=N] [PATH ...]

PATHs are files or folders (default: src). A function's length runs from
the first line of its declaration to its closing brace. Prints one line per
file or function over its limit, longest first, then the counts; exits 1
when anything is over.
"""
import os
import re
import sys

CONTROL = ("if", "for", "while", "switch", "catch", "do", "else", "try")
SCOPES = ("namespace", "class", "struct", "union", "enum", "extern")


def blank_out(text):
    """Comments, strings and character literals as spaces, line ends kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(text[i])
                i += 1
                continue
            j = text.find(")" + m.group(1) + '"', i)
            j = n if j < 0 else j + len(m.group(1)) + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(text[i])
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def opens_function(head):
    """Whether a brace after this text (since the last ; { or }) opens a function body."""
    head = head.strip()
    if re.match(r"^(template\s*<.*>\s*)?(%s)\b" % "|".join(SCOPES), head, re.S):
        return False
    if re.match(r"^(%s)\b" % "|".join(CONTROL), head):
        return False
    return "(" in head and "=" not in head.split("(")[0] and re.search(r"\)[^()]*$", head, re.S) is not None


def functions(path):
    """(length, first line, name) of each function defined outside another one."""
    text = blank_out(open(path, encoding="utf-8", errors="replace").read())
    text = re.sub(r"^[ \t]*#.*$", "", text, flags=re.M)
    found, stack, head_start, line = [], [], 0, 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c == "{":
            head = text[head_start:i]
            inside = any(kind == "function" for kind, _ in stack)
            if not inside and opens_function(head):
                lead = len(head) - len(head.lstrip())
                first = text.count("\n", 0, head_start + lead) + 1
                stack.append(("function", (first, head)))
            else:
                stack.append(("block", None))
            head_start = i + 1
        elif c == "}":
            if stack:
                kind, info = stack.pop()
                if kind == "function":
                    first, head = info
                    name = re.search(r"([~\w:<>]+)\s*\(", head)
                    found.append((line - first + 1, first, name.group(1) if name else "?"))
            head_start = i + 1
        elif c == ";":
            head_start = i + 1
    return found


def main(argv):
    file_limit, function_limit, paths = 500, 60, []
    for arg in argv:
        if arg.startswith("--file-limit="):
            file_limit = int(arg.split("=", 1)[1])
        elif arg.startswith("--function-limit="):
            function_limit = int(arg.split("=", 1)[1])
        elif os.path.isdir(arg):
            for root, _, names in os.walk(arg):
                paths += [os.path.join(root, f) for f in names if f.endswith((".cpp", ".h"))]
        else:
            paths.append(arg)
    if not argv or all(a.startswith("--") for a in argv):
        for root, _, names in os.walk("src"):
            paths += [os.path.join(root, f) for f in names if f.endswith((".cpp", ".h"))]
    long_files, long_functions = [], []
    for path in sorted(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = sum(1 for _ in f)
        if lines > file_limit:
            long_files.append((lines, path))
        for length, first, name in functions(path):
            if length > function_limit:
                long_functions.append((length, "%s:%d" % (path, first), name))
    for lines, path in sorted(long_files, reverse=True):
        print("file     %5d lines  %s" % (lines, path))
    for length, where, name in sorted(long_functions, reverse=True):
        print("function %5d lines  %s %s" % (length, where, name))
    print("%d files over %d lines, %d functions over %d lines (%d files read)"
          % (len(long_files), file_limit, len(long_functions), function_limit, len(paths)))
    return 1 if long_files or long_functions else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
