#!/usr/bin/env python3
"""Every text the program can show in a message box must have a row in
resources/messages.tsv, so the other language can be looked up at run time.

Usage: check_messages.py SOURCE_DIR [--list | --verbose]

Scans src/**/*.cpp for the literals that reach Messages::Avisar, Messages::Preguntar,
askSystem and the error reporter: their own arguments, the context of a report and the
texts of the exceptions it shows (EngineError, std::runtime_error, Damaged), the
functions that pass one of their parameters on to these (found by following the calls),
local variables assigned before the call, the functions named ...Text or ...Context or
returning an optional problem or refusal, the texts a called function leaves in a QString
out-parameter (*error = ..., fail(error, ...)), the values of plain variables filled in
by .arg(), and the error reporter's table of texts by code.

A literal is covered when it is a cell of the catalogue, or a piece of a cell between
its start, its end and its placeholders (the code fills in the rest), line breaks at
its ends aside. The catalogue writes a literal's \r, \n and \t as in the code and its
quotes and backslashes plainly. Also checks the catalogue: two columns, no empty side,
the same placeholders and "\r" count on both sides, one partner per key on each side.
Exits 1 on any fault; --list prints the uncovered texts one a line.
"""

import os
import re
import sys
from collections import Counter

# Calls whose arguments at these positions reach the user as message text.
SINKS = {
    'Avisar': (0, 1),
    'Preguntar': (0, 1),
    'askSystem': (0, 1),
    'report': (1,),
    'EngineError': (1,),
    'runtime_error': (0,),
    'Damaged': (0,),
}
# Members that only change the form of a text (error.toStdString()).
CONVERSION = r'\.\s*(?:toStdString|toUtf8|toLocal8Bit|toLatin1|trimmed|simplified)\s*\('
# The error reporter's texts by code and the message dialog's titles by kind: every literal in them is shown.
MESSAGE_TABLES = {'codeTable', 'defaultTitle'}
# Names other classes use too: a call counts only after this.
SINK_PREFIX = {'report': re.compile(r'instance\(\)\s*\.\s*$')}
# Exceptions carry a text, but a function that throws one is no message wrapper.
EXCEPTIONS = {'EngineError', 'runtime_error', 'Damaged'}
# Calls that only build a string from their arguments: look through them.
WRAPPING = {'QStringLiteral', 'QLatin1String', 'QLatin1StringView', 'fromUtf8', 'fromLatin1', 'fromLocal8Bit',
            'QString', 'tr', 'arg', 'qPrintable', 'displayText', 'u8'}
# Literals that are keys, not texts: (call name, argument index).
NOT_TEXT = {('text', 0), ('value', 0), ('fieldByName', 0), ('field', 0), ('contains', 0), ('startsWith', 0),
            ('endsWith', 0), ('indexOf', 0), ('split', 0), ('join', 0), ('replace', 0), ('replace', 1),
            ('sanitizeName', 0), ('byName', 0), ('setProperty', 0), ('property', 0), ('scalar', 0), ('exec', 0)}
# Names of the code (fields, tables, widgets, windows) and file suffixes are never shown as messages.
CODE_NAME_RE = re.compile(r'^(?:[a-z]+[A-Z]\w*|[a-z]+(?:_[a-z]+)+|(?:T|Bd|Tbl|Qry|Acc|Opc|Btn|Form|Fecha|Id)[A-Z]\w*|[./*][\w.*]*|-\S*|\w+\.\w+|_\w+)$')
KEYWORDS = {'if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'decltype', 'static_cast',
            'dynamic_cast', 'reinterpret_cast', 'const_cast', 'Q_ASSERT', 'qWarning', 'qDebug', 'emit'}

LITERAL_RE = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
IDENT_RE = re.compile(r'[A-Za-z_]\w*')
NEUTRAL_RE = re.compile(r'^(?:%\d+|\\[rnt]|[\s\W_])*$')
PLACEHOLDER_RE = re.compile(r'%\d+')


def unescape(text):
    """A literal as the catalogue writes it: quotes and backslashes plain, line breaks and tabs as \\r \\n \\t."""
    return re.sub(r'\\(["\'\\?])', r'\1', text)


class Source:
    """One file with comments blanked and its string literals located."""

    def __init__(self, path, rel):
        self.rel = rel
        with open(path, encoding='utf-8') as f:
            raw = f.read()
        out = []
        self.literals = []          # (start, end, text) in the blanked code
        i, n = 0, len(raw)
        while i < n:
            c = raw[i]
            if raw.startswith('//', i):
                j = raw.find('\n', i)
                j = n if j < 0 else j
                out.append(' ' * (j - i))
                i = j
            elif raw.startswith('/*', i):
                j = raw.find('*/', i + 2)
                j = n if j < 0 else j + 2
                out.append(re.sub(r'[^\n]', ' ', raw[i:j]))
                i = j
            elif c == "'":
                m = re.compile(r"'(?:[^'\\\n]|\\.)*'").match(raw, i)
                j = m.end() if m else i + 1
                out.append(' ' * (j - i))
                i = j
            elif raw.startswith('R"', i) and (i == 0 or not (raw[i - 1].isalnum() or raw[i - 1] == '_')):
                m = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S).match(raw, i)
                j = m.end() if m else i + 2
                text = m.group(2).replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t') if m else ''
                self.literals.append((i, j, text))
                out.append('"' + re.sub(r'[^\n]', ' ', raw[i + 1:j - 1]) + '"')
                i = j
            elif c == '"':
                m = LITERAL_RE.match(raw, i)
                j = m.end() if m else i + 1
                self.literals.append((i, j, unescape(m.group(1)) if m else ''))
                out.append('"' + ' ' * (j - i - 2) + '"')
                i = j
            else:
                out.append(c)
                i += 1
        self.code = ''.join(out)
        self.line_starts = [0] + [m.end() for m in re.finditer('\n', self.code)]
        self.functions = self._functions()

    def line(self, pos):
        lo, hi = 0, len(self.line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    def match_close(self, pos):
        """Position after the bracket that closes the one at pos."""
        pairs = {'(': ')', '{': '}', '[': ']'}
        stack = [pairs[self.code[pos]]]
        i = pos + 1
        while i < len(self.code) and stack:
            c = self.code[i]
            if c in pairs:
                stack.append(pairs[c])
            elif c in ')}]':
                if c == stack[-1]:
                    stack.pop()
            i += 1
        return i

    def split_args(self, open_pos):
        """[(start, end)] of the arguments of the call whose bracket is at open_pos."""
        close = self.match_close(open_pos) - 1
        args, depth, start = [], 0, open_pos + 1
        for i in range(open_pos + 1, close):
            c = self.code[i]
            if c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
            elif c == ',' and depth == 0:
                args.append((start, i))
                start = i + 1
        if self.code[start:close].strip():
            args.append((start, close))
        return args

    def _functions(self):
        """(name, params, body_start, body_end) of every function definition."""
        found = []
        self.returns = {}
        for m in re.finditer(r'([A-Za-z_~][\w:~]*)\s*\(', self.code):
            name = m.group(1).split('::')[-1]
            if name in KEYWORDS:
                continue
            close = self.match_close(m.end() - 1)
            tail = re.compile(r'\s*(?:const\s*)?(?:override\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>,\s*&]+?)?'
                              r'(?::[^;{]*?)?\{').match(self.code, close)
            if not tail:
                continue
            # A call followed by a block (if (x) {) was ruled out by the keywords; a
            # constructor's initialiser list may hold braces, so take the last brace.
            body = tail.end() - 1
            prefix = self.code[max(0, m.start() - 40):m.start()]
            if re.search(r'(?:=|return|\(|,|&&|\|\|)\s*$', prefix):
                continue
            params = []
            for a, b in self.split_args(m.end() - 1):
                piece = self.code[a:b].split('=')[0].strip()
                ids = IDENT_RE.findall(piece)
                if len(ids) >= 2:
                    params.append(ids[-1])
            line_start = self.code.rfind('\n', 0, m.start()) + 1
            self.returns[m.start()] = self.code[line_start:m.start()]
            found.append((name, params, body, self.match_close(body), m.start()))
        # A lambda kept in a named variable is called like a function.
        for m in re.finditer(r'\bauto\s+([A-Za-z_]\w*)\s*=\s*\[[^\]]*\]\s*\(', self.code):
            close = self.match_close(m.end() - 1)
            tail = re.compile(r'[^;{]*\{').match(self.code, close)
            if not tail:
                continue
            params = []
            for a, b in self.split_args(m.end() - 1):
                ids = IDENT_RE.findall(self.code[a:b].split('=')[0])
                if len(ids) >= 2:
                    params.append(ids[-1])
            body = tail.end() - 1
            found.append((m.group(1), params, body, self.match_close(body), m.start(1)))
        self.headers = {f[4] for f in found}
        return found

    def enclosing(self, pos):
        best = None
        for f in self.functions:
            if f[2] < pos < f[3] and (best is None or f[2] > best[2]):
                best = f
        return best

    def literals_in(self, start, end):
        return [lit for lit in self.literals if start <= lit[0] and lit[1] <= end]


def innermost_call(src, pos, limit):
    """Name and argument index of the innermost call around pos, after limit."""
    depth, i, index = 0, pos - 1, 0
    while i > limit:
        c = src.code[i]
        if c in ')]}':
            depth += 1
        elif c in '([{':
            if depth == 0:
                if c != '(' and c != '{':
                    return None, 0
                m = re.search(r'([A-Za-z_]\w*)\s*$', src.code[:i])
                return (m.group(1) if m else None), index
            depth -= 1
        elif c == ',' and depth == 0:
            index += 1
        elif c == ';' and depth == 0:
            return None, 0
        i -= 1
    return None, 0


def strip_arg_calls(src, start, end):
    """The code of an argument without its .arg(...) fillings."""
    out, i = [], start
    for m in re.finditer(r'\.\s*arg\s*\(', src.code[start:end]):
        a = start + m.start()
        if a < i:
            continue
        out.append(src.code[i:a])
        i = src.match_close(start + m.end() - 1)
    out.append(src.code[i:end])
    return ''.join(out)


def joined_literals(src, start, end, top_only=False):
    """The literals of a piece of code, adjacent ones joined, keys left out."""
    result = []
    lits = src.literals_in(start, end)
    k = 0
    while k < len(lits):
        s, e, text = lits[k]
        line = src.line(s)
        while k + 1 < len(lits) and not src.code[e:lits[k + 1][0]].strip():
            k += 1
            e, text = lits[k][1], text + lits[k][2]
        k += 1
        pos, name, index = s, None, 0
        while True:
            name, index = innermost_call(src, pos, start - 1)
            if name in WRAPPING and name != 'arg':
                back = src.code.rfind('(', start, pos)
                pos = back
                if back <= start:
                    break
                continue
            break
        if (name, index) in NOT_TEXT or (top_only and name is not None and name not in WRAPPING):
            continue
        result.append((line, text))
    return result


class Scanner:
    def __init__(self, root):
        self.root = root
        self.sources = []
        for dirpath, _, files in os.walk(os.path.join(root, 'src')):
            for f in sorted(files):
                if f.endswith('.cpp'):
                    p = os.path.join(dirpath, f)
                    self.sources.append(Source(p, os.path.relpath(p, root)))
        self.sinks = dict(SINKS)
        self.skipped = Counter()
        self.found = []    # (file, line, text)
        self.producers = {}
        for src in self.sources:
            for name, params, b, e, h in src.functions:
                # Functions that make a message's text, or return a refusal or a problem to show.
                ret = src.returns.get(h, '')
                if (name.endswith(('Text', 'Context')) and 'QString' in ret) or re.search(r'optional\s*<\s*(?:QString|Problem)', ret):
                    self.producers.setdefault(name, []).append((src, b, e))

    def calls(self, name):
        pat = re.compile(r'(?<![\w])' + re.escape(name) + r'\s*[({]')
        for src in self.sources:
            for m in pat.finditer(src.code):
                # the definition itself is not a call
                if m.start() in src.headers:
                    continue
                prefix = SINK_PREFIX.get(name)
                if prefix and not prefix.search(src.code[max(0, m.start() - 80):m.start()]):
                    continue
                yield src, m

    def find_wrappers(self):
        changed = True
        while changed:
            changed = False
            for name, positions in list(self.sinks.items()):
                if name in EXCEPTIONS:
                    continue
                for src, m in self.calls(name):
                    f = src.enclosing(m.start())
                    if not f or not f[1] or f[0] in self.sinks:
                        continue
                    args = src.split_args(m.end() - 1)
                    passed = []
                    for p in positions:
                        if p < len(args):
                            # A parameter only filled into a template is not the text itself.
                            # A parameter only filled into a template is a piece of data, not the text.
                            ids = set(IDENT_RE.findall(strip_arg_calls(src, *args[p])))
                            passed += [i for i, prm in enumerate(f[1]) if prm in ids]
                    if passed:
                        if '--verbose' in sys.argv:
                            print('wrapper %s%s via %s at %s:%d' % (f[0], passed, name, src.rel, src.line(m.start())))
                        self.sinks[f[0]] = tuple(sorted(set(passed)))
                        changed = True

    def collect_expr(self, src, start, end, func, depth=0, top_only=False):
        """Literals of an argument, following local variables and text-making functions."""
        out = [(src.rel, line, text) for line, text in joined_literals(src, start, end, top_only)]
        if top_only:
            return out
        # Plain variables filled in by .arg() are looked up on their own: their literal values count.
        for m in re.finditer(r'\.\s*arg\s*\(', src.code[start:end]):
            open_pos = start + m.end() - 1
            for a, b in src.split_args(open_pos):
                piece = src.code[a:b].strip()
                if IDENT_RE.fullmatch(piece) and not (func and piece in func[1]):
                    pat = re.compile(r'(?<![\w.>])' + re.escape(piece) + r'\s*(?:=(?!=)|\{|\()')
                    for h in pat.finditer(src.code, func[2] if func else 0, start):
                        semi = src.code.find(';', h.end())
                        out += self.collect_expr(src, h.end(), semi, func, depth + 1, True)
        # The pieces filled in by .arg() are taken as they are written, not followed.
        expr = strip_arg_calls(src, start, end)
        if depth > 2:
            return out
        for m in IDENT_RE.finditer(expr):
            ident = m.group(0)
            after = expr[m.end():].lstrip()
            before = expr[:m.start()].rstrip()
            if before.endswith('.') or before.endswith('->') or before.endswith('::'):
                if after.startswith('(') and ident in self.producers:
                    for psrc, b, e in self.producers[ident]:
                        out += self.collect_expr(psrc, b, e, None, depth + 1)
                continue
            if after.startswith('(') or after.startswith('::'):
                if ident in self.producers:
                    for psrc, b, e in self.producers[ident]:
                        out += self.collect_expr(psrc, b, e, None, depth + 1)
                continue
            if func and ident in func[1]:
                continue
            # An object whose member is called (box->text()) is no text of ours.
            if re.match(r'(?:->|\.)\s*\w+\s*\(', after) and not re.match(CONVERSION, after):
                continue
            # A parameter of a lambda around the call.
            if func and re.search(r'[(,]\s*(?:const\s+)?[\w:<>]+\s*[&*]?\s*' + re.escape(ident) + r'\s*[,)]',
                                  src.code[func[2]:start]):
                continue
            # A local variable or a file constant: what was assigned to it.
            lo = func[2] if func else 0
            hi = start
            scopes = [(lo, hi)] + ([(0, func[2])] if func else [])
            for a, b in scopes:
                pat = re.compile(r'(?<![\w.>])' + re.escape(ident) +
                                 r'(?:\s*\[\s*\])?\s*(?:\+?=(?!=)|\{|\()|\b' + re.escape(ident) + r'\.append\(')
                hits = [h for h in pat.finditer(src.code, a, b)]
                for h in hits:
                    semi = src.code.find(';', h.end())
                    rhs_end = semi if semi >= 0 else h.end()
                    # keep to the statement even when it holds lambdas
                    open_pos = h.end() - 1
                    if src.code[open_pos] in '({':
                        rhs_end = max(rhs_end, src.match_close(open_pos))
                    out += self.collect_expr(src, h.end(), rhs_end, func, depth + 1)
                if hits:
                    break
            # A variable filled through a pointer: the texts the called function writes there.
            for h in re.compile(r'&\s*' + re.escape(ident) + r'\b').finditer(src.code, lo, hi):
                name, index = innermost_call(src, h.start(), lo)
                if name:
                    out += self.out_texts(name, index, depth + 1)
        return out

    def out_texts(self, name, index, depth, seen=None):
        """Texts a function stores through its pointer parameter at index, or hands to a helper with it."""
        seen = set() if seen is None else seen
        if (name, index) in seen or depth > 4:
            return []
        seen.add((name, index))
        out = []
        for src in self.sources:
            for f in src.functions:
                if f[0] != name or index >= len(f[1]):
                    continue
                param = f[1][index]
                for h in re.compile(r'\*\s*' + re.escape(param) + r'\s*=(?!=)').finditer(src.code, f[2], f[3]):
                    semi = src.code.find(';', h.end())
                    out += self.collect_expr(src, h.end(), semi, f, depth + 1)
                for h in re.compile(r'(?<![\w&*])' + re.escape(param) + r'\s*[,)]').finditer(src.code, f[2], f[3]):
                    callee, at = innermost_call(src, h.start(), f[2])
                    if not callee or callee in KEYWORDS:
                        continue
                    open_pos = src.code.rfind(callee, f[2], h.start()) + len(callee)
                    open_pos = src.code.find('(', open_pos)
                    for k, (a, b) in enumerate(src.split_args(open_pos)):
                        if k != at:
                            out += self.collect_expr(src, a, b, f, depth + 1)
                    out += self.out_texts(callee, at, depth + 1, seen)
        return out

    def scan(self):
        self.find_wrappers()
        for src in self.sources:
            for name, _, b, e, _ in src.functions:
                if name in MESSAGE_TABLES:
                    self.found += [(src.rel, line, text) for line, text in joined_literals(src, b, e)]
        for name, positions in self.sinks.items():
            for src, m in self.calls(name):
                func = src.enclosing(m.start())
                args = src.split_args(m.end() - 1)
                for p in positions:
                    if p >= len(args):
                        continue
                    a, b = args[p]
                    lits = self.collect_expr(src, a, b, func)
                    if not lits:
                        self.skipped[name] += 1
                    self.found += lits
        return self.found


def read_catalogue(path, faults):
    rows = []
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    if not lines or lines[0] != 'english\tspanish':
        faults.append('%s:1: the header must be "english<TAB>spanish"' % path)
    for n, line in enumerate(lines[1:], start=2):
        if not line:
            continue
        cells = line.split('\t')
        if len(cells) != 2:
            faults.append('%s:%d: %d columns instead of 2' % (path, n, len(cells)))
            continue
        en, es = cells
        if not en.strip() or not es.strip():
            faults.append('%s:%d: an empty side' % (path, n))
            continue
        if Counter(PLACEHOLDER_RE.findall(en)) != Counter(PLACEHOLDER_RE.findall(es)):
            faults.append('%s:%d: placeholders differ: %s' % (path, n, en))
        if en.count('\\r') != es.count('\\r'):
            faults.append('%s:%d: line breaks differ: %s' % (path, n, en))
        rows.append((n, en, es))
    for side in (0, 1):
        seen = {}
        for n, en, es in rows:
            key, partner = (en, es) if side == 0 else (es, en)
            if key in seen and seen[key][1] != partner:
                faults.append('%s:%d: "%s" already has another partner at line %d' % (path, n, key, seen[key][0]))
            seen.setdefault(key, (n, partner))
    return rows


def trimmed(text):
    """A text without the line breaks and spaces at its ends, which the code often adds with a + of its own."""
    return re.sub(r'^(?:\\[rnt]|\s)+|(?:\\[rnt]|\s)+$', '', text)


def covered(text, cells, fragments):
    return text in cells or text in fragments or trimmed(text) in fragments


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    faults = []
    rows = read_catalogue(os.path.join(root, 'resources', 'messages.tsv'), faults)
    cells = set()
    fragments = set()
    for _, en, es in rows:
        for cell in (en, es):
            cells.add(cell)
            parts = PLACEHOLDER_RE.split(cell)
            if len(parts) > 1:
                fragments.update(p for p in parts if p)
                fragments.update(trimmed(p) for p in parts if trimmed(p))
                # Consecutive pieces with their placeholders between them.
                for i in range(len(parts)):
                    for j in range(i + 1, len(parts)):
                        seps = PLACEHOLDER_RE.findall(cell)
                        s = parts[i]
                        for k in range(i, j):
                            s += seps[k] + parts[k + 1]
                        fragments.add(s)
    scanner = Scanner(root)
    found = scanner.scan()
    missing = {}
    for rel, line, text in found:
        if NEUTRAL_RE.match(text) or CODE_NAME_RE.match(text):
            continue
        if covered(text, cells, fragments):
            continue
        where = missing.setdefault(text, [])
        if '%s:%d' % (rel, line) not in where:
            where.append('%s:%d' % (rel, line))
    if '--list' in sys.argv:
        for text, where in sorted(missing.items(), key=lambda kv: kv[1][0]):
            print('%s\t%s' % (where[0], text))
        return 0
    for text, where in sorted(missing.items(), key=lambda kv: kv[1][0]):
        faults.append('%s: not in the catalogue: "%s"' % (', '.join(where), text))
    for f in faults:
        print(f)
    shown = len({t for _, _, t in found if not NEUTRAL_RE.match(t) and not CODE_NAME_RE.match(t)})
    print('%d message texts in %d calls through %d functions; %d catalogue rows; %d faults'
          % (shown, len(found), len(scanner.sinks), len(rows), len(faults)))
    if '--verbose' in sys.argv:
        print('functions:', ', '.join(sorted(scanner.sinks)))
        print('arguments without a literal:', dict(scanner.skipped))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
