#!/usr/bin/env python3
"""Lists the names each stand-in header under offline/bindings/godot_cpp/ declares where the
extension can reach them (namespace scope, public and protected class members, enumerators,
macros) and looks each one up in godot-cpp 4.3's header of the same path, with the headers
that it includes (a name the extension sees through that include is no new name).

usage: check_headers.py GODOT_CPP_DIR [GENERATED_INCLUDE_DIR]

GODOT_CPP_DIR is a godot-cpp 4.3 checkout; generated class headers (classes/node.hpp, ...) are
read from GENERATED_INCLUDE_DIR, or generated into a temporary folder when it is not given.
Prints every name the real header lacks and exits with 1 if there is any.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
STAND_INS = os.path.join(ROOT, "offline", "bindings", "godot_cpp")

# Overrides of virtual members that the real bases declare (wrapped.hpp), and the names the
# bindings' class macros give every class: not new names, though the path's header lacks them.
INHERITED = {"_notificationv", "get_class_static", "get_parent_class_static", "initialize_class",
             "self_type", "parent_type", "_bind_methods", "_owner"}

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_cast",
            "reinterpret_cast", "const_cast", "dynamic_cast", "operator", "template", "typename",
            "const", "constexpr", "static", "inline", "virtual", "override", "explicit", "noexcept",
            "friend", "public", "private", "protected", "class", "struct", "enum", "namespace", "using",
            "typedef", "void", "bool", "int", "char", "float", "double", "auto", "unsigned", "signed",
            "long", "short", "true", "false", "nullptr", "default", "delete", "new", "this", "final",
            "extern", "mutable", "volatile", "union", "case", "else", "do", "break", "continue"}


def strip(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\])*'", "''", text)
    return text


def macro_names(text):
    return re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", text, flags=re.M)


def declared_names(text):
    """Names declared at namespace scope and in reachable parts of classes."""
    text = re.sub(r"^\s*#.*?(?<!\\)$", "", text, flags=re.M | re.S)
    tokens = re.findall(r"[A-Za-z_]\w*|::|[{}();:=,<>\[\]~&*]|\S", text)
    names = set()
    # Each scope: (kind, access). kind: namespace, class, enum, body.
    scopes = [("namespace", "public")]
    statement = []
    paren = 0
    i = 0
    while i < len(tokens):
        tok = tokens[i]
        kind, access = scopes[-1]
        reachable = kind == "namespace" or (kind == "class" and access != "private")
        if tok == "(":
            paren += 1
        elif tok == ")":
            paren -= 1
        if paren > 0 and tok != "(":
            statement.append(tok)
            i += 1
            continue
        if kind == "body":
            if tok == "{":
                scopes.append(("body", access))
            elif tok == "}":
                scopes.pop()
            i += 1
            continue
        if kind == "enum":
            if tok == "}":
                scopes.pop()
                statement = []
            elif re.match(r"[A-Za-z_]\w*$", tok) and (not statement or statement[-1] == ","):
                if scopes[-2][1] != "private" or scopes[-2][0] == "namespace":
                    names.add(tok)
                statement.append(tok)
            else:
                statement.append(tok)
            i += 1
            continue
        if kind == "class" and tok in ("public", "protected", "private") and i + 1 < len(tokens) and tokens[i + 1] == ":":
            scopes[-1] = ("class", tok)
            statement = []
            i += 2
            continue
        if tok == "{":
            head = [t for t in statement if t not in ("template",)]
            if head and head[0] == "namespace":
                scopes.append(("namespace", "public"))
            elif "enum" in head and "(" not in head:
                after = head[head.index("enum") + 1:]
                after = [t for t in after if t not in ("class", "struct")]
                if after and re.match(r"[A-Za-z_]\w*$", after[0]) and reachable:
                    names.add(after[0])
                scopes.append(("enum", access))
            elif ("class" in head or "struct" in head or "union" in head) and "(" not in head and "=" not in head:
                word = "class" if "class" in head else ("struct" if "struct" in head else "union")
                after = head[head.index(word) + 1:]
                if after and re.match(r"[A-Za-z_]\w*$", after[0]) and reachable:
                    names.add(after[0])
                # A class nested where the extension cannot reach stays out of reach.
                scopes.append(("class", "private" if word == "class" or not reachable else "public"))
            else:
                record(head, names, reachable)
                scopes.append(("body", access))
            statement = []
        elif tok == "}":
            if len(scopes) > 1:
                scopes.pop()
            statement = []
        elif tok == ";":
            record(statement, names, reachable)
            statement = []
        else:
            statement.append(tok)
        i += 1
    return names


def record(statement, names, reachable):
    if not reachable or not statement:
        return
    if statement[0] in ("friend", "static_assert", "return"):
        return
    if statement[0] == "using":
        if len(statement) > 2 and statement[2] == "=":
            names.add(statement[1])
        return
    if statement[0] == "typedef":
        words = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
        if "(" in statement:
            # typedef R (*Name)(...)
            j = statement.index("(")
            for t in statement[j:]:
                if re.match(r"[A-Za-z_]\w*$", t):
                    names.add(t)
                    break
        elif words:
            names.add(words[-1])
        return
    if "(" in statement:
        j = statement.index("(")
        if j > 0 and re.match(r"[A-Za-z_]\w*$", statement[j - 1]) and statement[j - 1] not in KEYWORDS:
            if j < 2 or statement[j - 2] not in ("::", "~", "operator"):
                names.add(statement[j - 1])
        return
    # A data member or variable: the last name before '=', '{', '[' or the end.
    end = len(statement)
    for k, t in enumerate(statement):
        if t in ("=", "[", ":"):
            end = k
            break
    words = [t for t in statement[:end] if re.match(r"[A-Za-z_]\w*$", t) and t not in KEYWORDS]
    if len(words) >= 2 or (words and statement[0] in ("extern",)):
        names.add(words[-1])


def real_header(path, include_dirs, seen=None):
    """The real header's text with every header it includes, as the extension sees it."""
    seen = set() if seen is None else seen
    if path in seen:
        return ""
    seen.add(path)
    for d in include_dirs:
        candidate = os.path.join(d, path)
        if os.path.exists(candidate):
            with open(candidate, encoding="utf-8") as f:
                text = f.read()
            included = re.findall(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', text, flags=re.M)
            return text + "".join(real_header(i, include_dirs, seen) or "" for i in included)
    return None


def generated_headers(godot_cpp):
    out = tempfile.mkdtemp(prefix="gcpp-gen-")
    subprocess.run([sys.executable, "-c",
                    "import binding_generator; binding_generator.generate_bindings("
                    "'gdextension/extension_api.json', 'True', '64', 'single', %r)" % out],
                   cwd=godot_cpp, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, "gen", "include")


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__.strip())
        return 2
    godot_cpp = args[0]
    generated = args[1] if len(args) > 1 else generated_headers(godot_cpp)
    include_dirs = [os.path.join(godot_cpp, "include"), generated, os.path.join(godot_cpp, "gdextension")]
    missing = 0
    checked = 0
    for folder, _, files in sorted(os.walk(STAND_INS)):
        for name in sorted(files):
            full = os.path.join(folder, name)
            path = os.path.relpath(full, os.path.dirname(STAND_INS))
            with open(full, encoding="utf-8") as f:
                text = f.read()
            real = real_header(path, include_dirs)
            if real is None:
                print(f"{path}: no header of this path in godot-cpp 4.3")
                missing += 1
                continue
            real_words = set(re.findall(r"[A-Za-z_]\w*", real))
            stripped = strip(text)
            for n in sorted((declared_names(stripped) | set(macro_names(stripped))) - INHERITED):
                checked += 1
                if n not in real_words:
                    print(f"{path}: {n}")
                    missing += 1
    print(f"{checked} names checked, {missing} failing", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
