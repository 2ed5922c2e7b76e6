#!/usr/bin/python3
"""Binding generator: reads a binding description and writes its C++ header and sources: the
records' property tables (by groups of whole namespaces, so that no source grows too big to compile
quickly) and one source with the port types and the registration tables.

  bindgen.py <description> <output dir>     generates
  bindgen.py --outputs <description>        the names of the files it generates
  bindgen.py --depends <description>        the descriptions it reads (imports included)
  bindgen.py --plan <description>           both: the files it generates on the first line, the
                                            descriptions it reads on the second (one reading)
  bindgen.py --registrations <description>  what the binding registers, as text (for tests)
  bindgen.py --client <description> <output dir>
                                            generates the binding's clients (<binding>_client.h
                                            and .cpp): per port type a factory of an object that
                                            calls it at an endpoint through the SOAP transport

A description is line oriented; '#' starts a comment. Indented lines continue the statement
above them (a record's field list, a port type's body, an operation's registrations).

  binding <cpp namespace>               the binding's namespace below services::
  classes suffixed | plain              default class names of records: <X>2 with element
                                        class <X> (suffixed, the default), or <X> alone (plain)
  import "<file>"                       makes another description's types available to 'use'
  use record|enum|array <Name> [(<label>)] [class <C>] [element <E>|none] [as <D>]
  use tagged <letter>                   every imported type tagged with that letter; a 'use' that
                                        names a type wins over the tag, whatever their order

  namespace <label> = "<uri>"           a literal namespace URI
  namespace <label> = wcf "<CLR ns>"    WCF data-contract namespace of a CLR namespace
  namespace <label> = wcf config "<key>" default "<CLR ns>"   the CLR namespace from the settings
  namespace <label> = wcf-target | asmx-target | wcf-arrays | wcf-message
  namespace <label> = config "<key>" default "<uri>"   from the binding settings

  enum <Name> in <label> [as <Decl>] [tags <letters>]: <value>, <value>, ...
  array <XmlName> in <label> of <item type> [as <Decl>] [tags <letters>]
  text <Name> in <label>                a text type registered under its own name
  record <XmlName> in <label> [class <C>] [element <E>|none] [tags <letters>]
      <field list>                      name: type marks [item <name> | noitem]; ...
                                        (may begin with "extends <record>")
                                        A record or array declared again under the same XML name
                                        and namespace with a class (as) of its own is a twin; the
                                        XML name finds the twin whose class carries it, a class
                                        name finds its own.

  porttype <Name> <{GUID}>
      namespace <label>
      encoding "<text>" | none
      action "<template>" | none        {ns} stands for the target namespace URI
      options document | none
      register wcf                      derive operation registrations the WCF way (the result
                                        element in its type's namespace)
      operations of <PortType>          the operations of a port type declared above, in its order
      accessor none                     no client (the HTTP GET and POST forms of a service)
      op <name>(<param>: <type> [n] [in-out|out]; ...) [: [element] <result type>]
                                        element: answered as the record's element class
          method [return "<name>"] flags <n>
          param <name> [ns <label>] [item <name>] flags <n>

  expect [binding] <what> <n> ... [in <label>]
                                        count assertions; <what>: records fields enums values arrays
                                        arrayprops operations. Without 'binding' they count what this
                                        file declares (in one namespace with 'in'); with it, what the
                                        binding declares and registers.

Types: string int long short unsignedByte double boolean dateTime decimal anyType xmldoc,
an enumeration, a record or array type (optionally followed by "(<label>)"), "array of <T>".
Marks: o optional, u unbounded, n nillable, q unqualified, r element reference.
A field may also be written in the services' own table wording: "XML document" for xmldoc, and
"(no item name registered)" after the marks for noitem.
"""

import os
import re
import sys

PLAIN = {
    "string": ("String", "std::string"),
    "int": ("Int", "std::int32_t"),
    "long": ("Long", "std::int64_t"),
    "short": ("Short", "std::int16_t"),
    "unsignedByte": ("UnsignedByte", "std::uint8_t"),
    "double": ("Double", "double"),
    "boolean": ("Boolean", "bool"),
    "dateTime": ("DateTime", "soap::TXSDateTime*"),
    "decimal": ("Decimal", "soap::TXSDecimal*"),
    "anyType": ("AnyType", "soap::Variant"),
    "xmldoc": ("XmlDocument", "soap::XmlDocumentRef"),
}
MARKS = {"o": 1, "u": 2, "n": 4, "q": 8, "r": 128}
# The URIs themselves are constants of soap/namespaces.h.
WELL_KNOWN_NS = {
    "wcf-target": "soap::ns::WcfDefaultTarget",
    "asmx-target": "soap::ns::AsmxDefaultTarget",
    "wcf-arrays": "soap::ns::WcfSerializationArrays",
    "wcf-message": "soap::ns::WcfMessage",
}
COUNT_KEYS = ("records", "fields", "enums", "values", "arrays", "arrayprops", "operations")
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq NULL EOF errno assert""".split())


class DescError(Exception):
    pass


def ident(name):
    """A C++ identifier for a wire name (keeps letters, accents included)."""
    out = re.sub(r"[^\w]", "_", name)
    if not out or out[0].isdigit():
        out = "_" + out
    if out in CPP_KEYWORDS:
        out += "_"
    return out


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Namespace:
    def __init__(self, label, kind, value, default=None):
        self.label, self.kind, self.value, self.default = label, kind, value, default

    def uri_expr(self):
        if self.kind == "literal":
            return "std::string(%s)" % cstr(self.value)
        if self.kind == "wcf":
            return "services::framework::dataContractNamespace(%s)" % cstr(self.value)
        if self.kind == "known":
            return "std::string(%s)" % WELL_KNOWN_NS[self.value]
        setting = "services::framework::setting(%s, %s)" % (cstr(self.value), cstr(self.default))
        if self.kind == "wcf-config":
            return "services::framework::dataContractNamespace(%s)" % setting
        return setting


class Field:
    def __init__(self, name, typeref, flags, item, noitem, where):
        self.name, self.typeref, self.flags, self.item, self.noitem, self.where = name, typeref, flags, item, noitem, where
        self.type = None  # resolved


class TypeRef:
    """A type as written: a plain token, a named type with an optional label, or 'array of'."""

    def __init__(self, name, label=None, array_of=None):
        self.name, self.label, self.array_of = name, label, array_of

    def __str__(self):
        if self.array_of:
            return "array of " + str(self.array_of)
        return self.name + (" (%s)" % self.label if self.label else "")


class Decl:
    kind = None

    def __init__(self, name, label, where, tags=""):
        self.name, self.label, self.where, self.tags = name, label, where, tags
        self.path = where.rsplit(":", 1)[0]

    def key(self):
        return (self.kind, self.name, self.label)


class EnumDecl(Decl):
    kind = "enum"

    def __init__(self, name, label, values, decl, where, tags=""):
        super().__init__(name, label, where, tags)
        self.values, self.decl = values, decl or name


class ArrayDecl(Decl):
    kind = "array"

    def __init__(self, name, label, item, decl, where, tags=""):
        super().__init__(name, label, where, tags)
        self.item, self.decl = item, decl or name
        self.item_type = None


class TextDecl(Decl):
    kind = "text"

    def __init__(self, name, label, where):
        super().__init__(name, label, where)
        self.decl = name


class RecordDecl(Decl):
    kind = "record"

    def __init__(self, name, label, cls, element, fields, extends, where, tags=""):
        super().__init__(name, label, where, tags)
        self.cls, self.element, self.fields, self.extends = cls, element, fields, extends
        self.base = None


class Param:
    def __init__(self, name, typeref, nillable, mode):
        self.name, self.typeref, self.nillable, self.mode = name, typeref, nillable, mode
        self.type = None


class Operation:
    def __init__(self, name, params, result, where):
        self.name, self.params, self.result, self.where = name, params, result, where
        self.result_type = None
        self.result_element = False  # the result is the record's element class
        self.method = None  # (return name or None, flags)
        self.regs = []  # (param name, ns label, item, flags)


class PortType:
    def __init__(self, name, guid, where):
        self.name, self.guid, self.where = name, guid, where
        self.ns = None
        self.encoding = None
        self.action = None
        self.options = None
        self.auto_wcf = False
        self.accessor = True
        self.ops = []


# ---------------------------------------------------------------- parsing

def logical_lines(path):
    """(line number, indent level, text) with comments removed."""
    try:
        with open(path, encoding="utf-8") as f:
            raw = f.read().split("\n")
    except OSError as e:
        raise DescError("%s: cannot read: %s" % (path, e.strerror))
    out = []
    for i, line in enumerate(raw, 1):
        text = strip_comment(line).rstrip()
        if not text.strip():
            continue
        indent = len(text) - len(text.lstrip())
        out.append((i, indent, text.strip()))
    return out


def strip_comment(line):
    q = False
    for i, ch in enumerate(line):
        if ch == '"':
            q = not q
        elif ch == "#" and not q:
            return line[:i]
    return line


TYPE_RE = re.compile(r"^(array of\s+)?([\w.]+)(\s*\(([\w.]+)\))?\s*(.*)$")


def parse_type(text, where):
    m = TYPE_RE.match(text.strip())
    if not m:
        raise DescError("%s: cannot read type in '%s'" % (where, text))
    ref = TypeRef(m.group(2), m.group(4))
    if m.group(1):
        ref = TypeRef(None, None, ref)
    return ref, m.group(5).strip()


# Field lists may keep the wording of the services' own tables: the type "XML document" and the
# remark "(no item name registered)" after the marks, which a label's parentheses would otherwise take.
WRITTEN_FORMS = ((re.compile(r"^\s*XML document(?=\s|$)"), "xmldoc"),
                 (re.compile(r"\s*\(no item name registered\)\s*$"), " noitem"))


def written_forms(rest):
    for pattern, token in WRITTEN_FORMS:
        rest = pattern.sub(token, rest)
    return rest


def parse_field(text, where):
    if ":" not in text:
        raise DescError("%s: field '%s' lacks ': type'" % (where, text))
    name, rest = text.split(":", 1)
    name = name.strip()
    if not re.match(r"^\w+$", name):
        raise DescError("%s: bad field name '%s'" % (where, name))
    ref, rest = parse_type(written_forms(rest), where)
    words = rest.split()
    flags, item, noitem = 0, None, False
    i = 0
    if i < len(words) and re.match(r"^[ounqr]+$", words[i]):
        for ch in words[i]:
            flags |= MARKS[ch]
        i += 1
    while i < len(words):
        if words[i] == "item" and i + 1 < len(words):
            item = words[i + 1]
            i += 2
        elif words[i] == "noitem":
            noitem = True
            i += 1
        else:
            raise DescError("%s: unexpected '%s' in field '%s'" % (where, words[i], name))
    return Field(name, ref, flags, item, noitem, where)


def split_field_list(body):
    """The parts of a field list that may run over several lines, each with the line it starts on."""
    text, starts = "", []
    for ln, _, line in body:
        starts.append((len(text), ln))
        text += line + " "
    out, pos = [], 0
    for part in text.split(";"):
        lead = len(part) - len(part.lstrip())
        if part.strip():
            ln = [n for at, n in starts if at <= pos + lead][-1]
            out.append((ln, part.strip()))
        pos += len(part) + 1
    return out


def split_semis(text):
    return [p.strip() for p in text.split(";") if p.strip()]


def parse_options(words, allowed, where):
    """key value pairs after a header: class X element Y as Z tags CN."""
    opts = {}
    i = 0
    while i < len(words):
        if words[i] not in allowed or i + 1 >= len(words):
            raise DescError("%s: unexpected '%s'" % (where, " ".join(words[i:])))
        opts[words[i]] = words[i + 1]
        i += 2
    return opts


def tally(decls, porttypes, is_array_prop):
    recs = [x for x in decls if isinstance(x, RecordDecl)]
    enums = [x for x in decls if isinstance(x, EnumDecl)]
    return {
        "records": len(recs),
        "fields": sum(len(r.fields) for r in recs),
        "enums": len(enums),
        "values": sum(len(e.values) for e in enums),
        "arrays": sum(1 for x in decls if isinstance(x, ArrayDecl)),
        "arrayprops": sum(1 for r in recs for f in r.fields if is_array_prop(f)),
        "operations": sum(len(pt.ops) for pt in porttypes),
    }


def check_counts(expected, found, label, where):
    for key, n in expected.items():
        if found[key] != n:
            raise DescError("%s: expected %d %s%s, found %d" % (where, n, key, " in " + label if label else "", found[key]))


class Description:
    def __init__(self):
        self.binding = None
        self.class_style = "suffixed"
        self.namespaces = {}
        self.decls = []  # own declarations, in order
        self.imported = []  # imported declarations
        self.porttypes = []
        self.uses = []
        self.files = []
        self.binding_expects = []  # (counts, label, where)

    def parse(self, path, imported=False):
        path = os.path.abspath(path)
        if path in self.files:
            return
        self.files.append(path)
        lines = logical_lines(path)
        expects = []
        i = 0
        while i < len(lines):
            ln, indent, text = lines[i]
            where = "%s:%d" % (path, ln)
            if indent:
                raise DescError("%s: unexpected indented line" % where)
            body = []
            j = i + 1
            while j < len(lines) and lines[j][1] > 0:
                body.append(lines[j])
                j += 1
            if text.split()[0] == "expect":
                self.expect(text, where, imported, expects)
            else:
                self.statement(text, body, where, path, imported)
            i = j
        for counts, label, where in expects:
            own = [x for x in self.decls + self.imported if x.path == path and label in (None, x.label)]
            pts = [pt for pt in self.porttypes if pt.where.rsplit(":", 1)[0] == path]
            check_counts(counts, tally(own, pts, lambda f: f.typeref.array_of is not None), label, where)

    def expect(self, text, where, imported, expects):
        m = re.match(r"^expect(\s+binding)?((?:\s+\w+\s+\d+)+)(?:\s+in\s+([\w.-]+))?$", text)
        if not m:
            raise DescError("%s: expect needs '<what> <number> ...' pairs" % where)
        words = m.group(2).split()
        counts = {}
        for key, n in zip(words[::2], words[1::2]):
            if key not in COUNT_KEYS:
                raise DescError("%s: cannot count '%s' (%s)" % (where, key, " ".join(COUNT_KEYS)))
            counts[key] = int(n)
        if m.group(1):
            if not imported:
                self.binding_expects.append((counts, m.group(3), where))
        else:
            expects.append((counts, m.group(3), where))

    def statement(self, text, body, where, path, imported):
        word = text.split()[0]
        target = self.imported if imported else self.decls
        if word == "binding":
            if not imported:
                self.binding = text.split()[1]
        elif word == "classes":
            if not imported:
                self.class_style = text.split()[1]
                if self.class_style not in ("suffixed", "plain"):
                    raise DescError("%s: classes must be 'suffixed' or 'plain'" % where)
        elif word == "import":
            m = re.match(r'^import\s+"([^"]+)"$', text)
            if not m:
                raise DescError("%s: import needs a quoted file name" % where)
            self.parse(os.path.join(os.path.dirname(path), m.group(1)), True)
        elif word == "use":
            if not imported:
                self.uses.append((text, where))
        elif word == "namespace":
            self.namespace(text, where)
        elif word == "enum":
            m = re.match(r"^enum\s+(\w+)\s+in\s+([\w.-]+)((?:\s+\w+\s+\w+)*)\s*:\s*(.*)$", text + " ".join(b[2] for b in body))
            if not m:
                raise DescError("%s: enum needs 'enum <Name> in <label>: values'" % where)
            opts = parse_options(m.group(3).split(), ("as", "tags"), where)
            values = [v.strip() for v in m.group(4).split(",") if v.strip()]
            if not values:
                raise DescError("%s: enum %s has no values" % (where, m.group(1)))
            if len(set(values)) != len(values):
                raise DescError("%s: enum %s repeats a value" % (where, m.group(1)))
            target.append(EnumDecl(m.group(1), m.group(2), values, opts.get("as"), where, opts.get("tags", "")))
        elif word == "array":
            m = re.match(r"^array\s+(\w+)\s+in\s+([\w.-]+)\s+of\s+(.*)$", text)
            if not m:
                raise DescError("%s: array needs 'array <Name> in <label> of <type>'" % where)
            ref, rest = parse_type(m.group(3), where)
            opts = parse_options(rest.split(), ("as", "tags"), where)
            target.append(ArrayDecl(m.group(1), m.group(2), ref, opts.get("as"), where, opts.get("tags", "")))
        elif word == "text":
            m = re.match(r"^text\s+(\w+)\s+in\s+([\w.-]+)$", text)
            if not m:
                raise DescError("%s: text needs 'text <Name> in <label>'" % where)
            target.append(TextDecl(m.group(1), m.group(2), where))
        elif word == "record":
            self.record(text, body, where, target)
        elif word == "porttype":
            if not imported:
                self.porttype(text, body, where)
        else:
            raise DescError("%s: unknown statement '%s'" % (where, word))

    def namespace(self, text, where):
        m = re.match(r'^namespace\s+([\w.-]+)\s*=\s*(.*)$', text)
        if not m:
            raise DescError("%s: namespace needs '<label> = <value>'" % where)
        label, v = m.group(1), m.group(2).strip()
        if re.match(r'^"[^"]*"$', v):
            ns = Namespace(label, "literal", v[1:-1])
        elif v in WELL_KNOWN_NS:
            ns = Namespace(label, "known", v)
        elif re.match(r'^wcf\s+"[^"]+"$', v):
            ns = Namespace(label, "wcf", v.split('"')[1])
        elif re.match(r'^wcf\s+config\s', v):
            mc = re.match(r'^wcf\s+config\s+"([^"]+)"\s+default\s+"([^"]+)"$', v)
            if not mc:
                raise DescError("%s: cannot read namespace value '%s'" % (where, v))
            ns = Namespace(label, "wcf-config", mc.group(1), mc.group(2))
        else:
            mc = re.match(r'^config\s+"([^"]+)"\s+default\s+"([^"]+)"$', v)
            if not mc:
                raise DescError("%s: cannot read namespace value '%s'" % (where, v))
            ns = Namespace(label, "config", mc.group(1), mc.group(2))
        if label in self.namespaces and vars(self.namespaces[label]) != vars(ns):
            raise DescError("%s: namespace %s declared twice with different values" % (where, label))
        self.namespaces[label] = ns

    def record(self, text, body, where, target):
        m = re.match(r"^record\s+(\w+)\s+in\s+([\w.-]+)(.*)$", text)
        if not m:
            raise DescError("%s: record needs 'record <Name> in <label>'" % where)
        opts = parse_options(m.group(3).split(), ("class", "element", "tags"), where)
        fields, extends = [], None
        path = where.rsplit(":", 1)[0]
        for k, (ln, part) in enumerate(split_field_list(body)):
            fwhere = "%s:%d (record %s)" % (path, ln, m.group(1))
            if part == "(no fields)":
                continue
            if part.startswith("extends "):
                if k != 0:
                    raise DescError("%s: 'extends' must come first" % fwhere)
                extends = parse_type(part[len("extends "):], fwhere)[0]
                continue
            f = parse_field(part, fwhere)
            if any(g.name == f.name for g in fields):
                raise DescError("%s: field %s appears twice in record %s" % (fwhere, f.name, m.group(1)))
            fields.append(f)
        target.append(RecordDecl(m.group(1), m.group(2), opts.get("class"), opts.get("element"), fields, extends,
                                 where, opts.get("tags", "")))

    def porttype(self, text, body, where):
        m = re.match(r"^porttype\s+(\w+)\s+\{([0-9A-Fa-f-]{36})\}$", text)
        if not m:
            raise DescError("%s: porttype needs '<Name> {GUID}'" % where)
        pt = PortType(m.group(1), m.group(2).upper(), where)
        op_indent = None
        for ln, indent, line in body:
            lwhere = "%s:%d" % (where.rsplit(":", 1)[0], ln)
            word = line.split()[0]
            if word == "op":
                op_indent = indent
                pt.ops.append(self.operation(line, lwhere))
            elif op_indent is not None and indent > op_indent and word in ("method", "param"):
                self.op_registration(pt.ops[-1], line, lwhere)
            elif word == "namespace":
                pt.ns = line.split()[1]
            elif word == "encoding":
                v = line[len("encoding"):].strip()
                pt.encoding = "" if v == "none" else unquote(v, lwhere)
            elif word == "action":
                v = line[len("action"):].strip()
                pt.action = None if v == "none" else unquote(v, lwhere)
            elif word == "options":
                pt.options = line.split()[1]
                if pt.options not in ("document", "none"):
                    raise DescError("%s: options must be 'document' or 'none'" % lwhere)
            elif word == "operations" and len(line.split()) == 3 and line.split()[1] == "of":
                same = [p for p in self.porttypes if p.name == line.split()[2]]
                if not same:
                    raise DescError("%s: no port type %s above" % (lwhere, line.split()[2]))
                pt.ops += same[0].ops
            elif word == "accessor":
                if line.split() != ["accessor", "none"]:
                    raise DescError("%s: accessor needs 'accessor none'" % lwhere)
                pt.accessor = False
            elif word == "register":
                if line.split() != ["register", "wcf"]:
                    raise DescError("%s: register needs 'register wcf'" % lwhere)
                pt.auto_wcf = True
            else:
                raise DescError("%s: unexpected '%s' in port type %s" % (lwhere, line, pt.name))
        if pt.ns is None or pt.encoding is None:
            raise DescError("%s: port type %s needs a namespace and an encoding" % (where, pt.name))
        names = [o.name for o in pt.ops]
        for n in names:
            if names.count(n) > 1:
                raise DescError("%s: operation %s declared twice" % (where, n))
        self.porttypes.append(pt)

    def operation(self, line, where):
        m = re.match(r"^op\s+(\w+)\s*\(", line)
        depth, close = 0, None
        for i in range(m.end() - 1 if m else len(line), len(line)):
            depth += {"(": 1, ")": -1}.get(line[i], 0)
            if depth == 0:
                close = i  # the list's own parenthesis: its types and the result may carry labels
                break
        rest = line[close + 1:].strip() if close else ""
        if close is None or (rest and not rest.startswith(":")):
            raise DescError("%s: operation needs 'op <name>(params) [: result]'" % where)
        params = []
        for part in split_semis(line[m.end():close]):
            if ":" not in part:
                raise DescError("%s: parameter '%s' lacks ': type'" % (where, part))
            pname, prest = part.split(":", 1)
            ref, prest = parse_type(prest, where)
            nillable, mode = False, "In"
            for w in prest.split():
                if w == "n":
                    nillable = True
                elif w == "in-out":
                    mode = "InOut"
                elif w == "out":
                    mode = "Out"
                else:
                    raise DescError("%s: unexpected '%s' in parameter %s" % (where, w, pname.strip()))
            params.append(Param(pname.strip(), ref, nillable, mode))
        result, element = None, False
        if rest:
            text = rest[1:].strip()
            element = text.startswith("element ")
            result = parse_type(text[len("element "):] if element else text, where)[0]
        op = Operation(m.group(1), params, result, where)
        op.result_element = element
        return op

    def op_registration(self, op, line, where):
        words = line.split()
        if words[0] == "method":
            ret, flags = None, None
            i = 1
            while i < len(words):
                if words[i] == "return":
                    ret = unquote(words[i + 1], where)
                elif words[i] == "flags":
                    flags = int(words[i + 1])
                else:
                    raise DescError("%s: unexpected '%s'" % (where, words[i]))
                i += 2
            op.method = (ret, flags if flags is not None else 0)
        else:
            name = words[1]
            opts = parse_options(words[2:], ("ns", "item", "flags"), where)
            op.regs.append((name, opts.get("ns"), opts.get("item"), int(opts.get("flags", "0"))))


def unquote(v, where):
    if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
        return v[1:-1]
    raise DescError("%s: expected a quoted text, found %s" % (where, v))


# ---------------------------------------------------------------- resolution

class Model:
    def __init__(self, d):
        self.d = d
        self.decls = list(d.decls)
        self.apply_uses()
        for x in self.decls:
            if x.label not in d.namespaces:
                raise DescError("%s: unknown namespace label '%s'" % (x.where, x.label))
        self.check_duplicates()
        self.assign_class_names()
        self.resolve()
        for counts, label, where in d.binding_expects:
            decls = [x for x in self.decls if label in (None, x.label)]
            check_counts(counts, tally(decls, d.porttypes, lambda f: kind_of(f.type) == "Array"), label, where)

    def apply_uses(self):
        """Adopts the imported types the binding uses. A 'use' that names a type sets its names
        whether it comes before or after a 'use tagged' that also takes it."""
        named = {}  # key -> adopted copy of a type that a 'use' names
        for text, where in self.d.uses:
            words = text.split()
            if len(words) == 3 and words[1] == "tagged":
                found = [x for x in self.d.imported if words[2] in x.tags]
                if not found:
                    raise DescError("%s: no imported type is tagged %s" % (where, words[2]))
                for x in found:
                    if self.standing_for(x) is None:
                        self.decls.append(self.adopt(x, {}))
                continue
            m = re.match(r"^use\s+(record|enum|array)\s+(\w+)(?:\s*\(([\w.-]+)\))?(.*)$", text)
            if not m:
                raise DescError("%s: cannot read '%s'" % (where, text))
            opts = parse_options(m.group(4).split(), ("class", "element", "as"), where)
            found = [x for x in self.d.imported if x.kind == m.group(1) and x.name == m.group(2)
                     and (m.group(3) is None or x.label == m.group(3))]
            if len(found) != 1:
                what = "%d imported types match" % len(found) if found else "no imported type matches"
                raise DescError("%s: %s '%s'%s" % (where, what, text, "; add the namespace label" if found else ""))
            x = found[0]
            if x.key() in named:
                raise DescError("%s: %s %s (%s) is already named by the use at %s"
                                % (where, x.kind, x.name, x.label, named[x.key()].use_where))
            y = self.adopt(x, opts)
            y.use_where = where
            named[x.key()] = y
            at = self.standing_for(x)
            if at is not None:
                self.decls[at] = y
            else:
                self.decls.append(y)

    def standing_for(self, x):
        """Index of the declaration that stands for the imported x: its adopted copy, or the
        binding's own declaration of that type; None when there is none (twins stand apart)."""
        for i, z in enumerate(self.decls):
            if getattr(z, "origin", None) is x or (not hasattr(z, "origin") and z.key() == x.key()):
                return i
        return None

    @staticmethod
    def adopt(x, opts):
        import copy
        y = copy.copy(x)
        y.origin = x
        if isinstance(y, RecordDecl):
            y.cls = opts.get("class", y.cls)
            y.element = opts.get("element", y.element)
        elif "as" in opts:
            y.decl = opts["as"]
        return y

    def cpp_name(self, x):
        """The C++ name a declaration will take (a record's class)."""
        if isinstance(x, RecordDecl):
            return x.cls or (x.name + "2" if self.d.class_style == "suffixed" else x.name)
        return x.decl

    def check_duplicates(self):
        """A type may be declared again under the same XML name and namespace only as a twin: a
        class of its own (a service that registers two classes for one XML type, each serving
        other operations)."""
        seen = {}
        for x in self.decls:
            for y in seen.get(x.key(), []):
                if self.cpp_name(y) == self.cpp_name(x):
                    raise DescError("%s: %s %s (%s) declared twice" % (x.where, x.kind, x.name, x.label))
            seen.setdefault(x.key(), []).append(x)

    def assign_class_names(self):
        cpp = {}
        for x in self.decls:
            if isinstance(x, RecordDecl):
                if x.cls is None:
                    x.cls = x.name + "2" if self.d.class_style == "suffixed" else x.name
                if x.element is None:
                    x.element = x.name if self.d.class_style == "suffixed" else "none"
                if x.element == "none":
                    x.element = None
                names = [x.cls] + ([x.element] if x.element else [])
            else:
                names = [x.decl]
            for n in names:
                if n in cpp:
                    raise DescError("%s: C++ name %s is already taken by %s" % (x.where, n, cpp[n].where))
                cpp[n] = x
        for pt in self.d.porttypes:
            if pt.name in cpp:
                raise DescError("%s: port type name %s clashes with a type" % (pt.where, pt.name))

    def lookup(self, ref, where, kinds=("record", "enum", "array", "text")):
        cands = [x for x in self.decls if x.kind in kinds and x.name == ref.name
                 and (ref.label is None or x.label == ref.label)]
        if len(cands) > 1 and len({x.label for x in cands}) == 1:
            # twins: the one whose class carries the XML name itself, or the class named
            cands = [x for x in cands if self.cpp_name(x) == ref.name] or cands
        if not cands:
            # a declared name (ArrayOfPedido2, ReturnDataset2) also finds its type
            cands = [x for x in self.decls if x.kind in kinds and self.cpp_name(x) == ref.name
                     and (ref.label is None or x.label == ref.label)]
        if not cands:
            raise DescError("%s: unknown type %s" % (where, ref))
        if len({x.label for x in cands}) == 1 and len(cands) > 1:
            raise DescError("%s: type %s has twins (%s); write the class name"
                            % (where, ref, ", ".join(self.cpp_name(c) for c in cands)))
        if len(cands) > 1:
            raise DescError("%s: type %s is ambiguous; add its namespace label (%s)"
                            % (where, ref, ", ".join(c.label for c in cands)))
        return cands[0]

    def resolve_type(self, ref, where):
        """('plain', token) | ('enum'|'record'|'text', decl) | ('array', item type, array decl or None)."""
        if ref.array_of:
            item = self.resolve_type(ref.array_of, where)
            if item[0] == "array":
                raise DescError("%s: arrays of arrays are not supported" % where)
            if item == ("plain", "boolean"):
                raise DescError("%s: arrays of boolean are not supported" % where)
            arrs = [x for x in self.decls if isinstance(x, ArrayDecl) and x.item_type == item]
            if len(arrs) > 1:
                raise DescError("%s: array types %s (%s) all hold %s; declare one of them"
                                % (where, ", ".join(a.decl for a in arrs), ", ".join(a.label for a in arrs), ref.array_of))
            return ("array", item, arrs[0] if arrs else None)
        if ref.name in PLAIN and ref.label is None:
            return ("plain", ref.name)
        if ref.name == "byte" and ref.label is None:
            return ("plain", "byte")
        x = self.lookup(ref, where)
        if isinstance(x, ArrayDecl):
            return ("array", x.item_type, x)
        return (x.kind, x)

    def resolve(self):
        # array items first: fields refer to arrays by their item type
        for x in self.decls:
            if isinstance(x, ArrayDecl):
                if x.item.array_of is None and x.item.name == "byte":
                    x.item_type = ("plain", "byte")
                else:
                    x.item_type = self.resolve_type(x.item, x.where)
        for x in self.decls:
            if isinstance(x, RecordDecl):
                if x.extends:
                    b = self.lookup(x.extends, x.where, ("record",))
                    x.base = b
                for f in x.fields:
                    f.type = self.resolve_type(f.typeref, f.where)
                    if f.type == ("plain", "byte"):
                        raise DescError("%s: byte is only an array item" % f.where)
                    if f.type[0] == "array" and f.type[1] == ("plain", "byte") and f.flags & 2:
                        raise DescError("%s: a byte stream cannot be unbounded" % f.where)
                    if f.flags & 2 and f.type[0] != "array":
                        raise DescError("%s: only arrays can be unbounded (u)" % f.where)
        for x in self.decls:
            if isinstance(x, RecordDecl):
                seen, b = set(), x
                while b is not None:
                    if id(b) in seen:
                        raise DescError("%s: record %s extends itself" % (x.where, x.name))
                    seen.add(id(b))
                    b = b.base
        for pt in self.d.porttypes:
            if pt.ns not in self.d.namespaces:
                raise DescError("%s: unknown namespace label '%s'" % (pt.where, pt.ns))
            for op in pt.ops:
                for p in op.params:
                    p.type = self.resolve_type(p.typeref, op.where)
                if op.result:
                    op.result_type = self.resolve_type(op.result, op.where)
                if op.result_element and (op.result_type[0] != "record" or not op.result_type[1].element):
                    raise DescError("%s: the result of %s is no record with an element class" % (op.where, op.name))
                for reg in op.regs:
                    if reg[1] and reg[1] not in self.d.namespaces:
                        raise DescError("%s: unknown namespace label '%s'" % (op.where, reg[1]))

    def records(self):
        return [x for x in self.decls if isinstance(x, RecordDecl)]


# ---------------------------------------------------------------- C++ emission

def kind_of(t):
    if t[0] == "plain":
        return "Bytes" if t[1] == "byte" else PLAIN[t[1]][0]
    if t[0] == "enum":
        return "Enum"
    if t[0] == "record":
        return "Record"
    if t[0] == "text":
        return "String"
    if t[0] == "array":
        return "Bytes" if t[1] == ("plain", "byte") else "Array"
    raise AssertionError(t)


def cpp_type(t):
    """C++ type of a value field."""
    if t[0] == "plain":
        return PLAIN[t[1]][1]
    if t[0] == "enum":
        return t[1].decl
    if t[0] == "record":
        return t[1].cls + "*"
    if t[0] == "text":
        return "std::string"
    if t[1] == ("plain", "byte"):
        return "std::vector<std::uint8_t>"
    return "std::vector<%s>" % cpp_type(t[1])


def type_name(t):
    """XML type name of a type (for the interface description)."""
    if t[0] == "plain":
        return t[1]
    if t[0] == "array":
        return t[2].name if t[2] else "array of " + type_name(t[1])
    return t[1].name


def owned(t):
    return t[0] == "record" or t == ("plain", "dateTime") or t == ("plain", "decimal")


GENERATED = "// Generated from the binding description; do not edit."


def guid_literal(guid):
    h = guid.replace("-", "")
    return "soap::Guid{0x%s, 0x%s, 0x%s, {%s}}" % (h[0:8], h[8:12], h[12:16], ", ".join(
        "0x" + h[i:i + 2] for i in range(16, 32, 2)))


# Fields (weighted with records, values and arrays) per generated source of type descriptions:
# sources of this size compile in a few seconds here, and fewer of them parse the header less often.
SOURCE_BUDGET = 600


class Emitter:
    """Writes a binding as one header, sources with the type descriptions (property tables, not code
    per property) of whole namespaces, and one source with the port types and the registration
    tables."""

    def __init__(self, model):
        self.m, self.d = model, model.d
        self.b = self.d.binding
        labels = []
        for x in self.m.decls:
            if x.label not in labels:
                labels.append(x.label)
        self.groups, weight = [], 0
        for label in labels:
            w = sum(len(x.fields) + 5 if isinstance(x, RecordDecl) else
                    len(x.values) // 4 + 1 if isinstance(x, EnumDecl) else 1
                    for x in self.m.decls if x.label == label)
            if not self.groups or weight + w > SOURCE_BUDGET:
                self.groups.append([])
                weight = 0
            self.groups[-1].append(label)
            weight += w

    def source_names(self):
        return ["%s_types%d.cpp" % (self.b, i + 1) for i in range(len(self.groups))]

    def files(self):
        out = {self.b + ".h": self.header(), self.b + ".cpp": self.binding_source()}
        for name, labels in zip(self.source_names(), self.groups):
            out[name] = self.types_source(labels)
        return out

    def outputs(self):
        return [self.b + ".h", self.b + ".cpp"] + self.source_names()

    def info_name(self, x):
        return x.decl + "_Info"

    def qualify(self, t):
        """C++ type of a value field, qualified so that a member named like a type is harmless."""
        q = "::services::%s::" % self.b
        if t[0] == "record":
            return q + t[1].cls + "*"
        if t[0] in ("enum", "text"):
            return q + t[1].decl
        if t[0] == "array":
            if t[1] == ("plain", "byte"):
                return "std::vector<std::uint8_t>"
            return "std::vector<%s>" % self.qualify(t[1])
        return PLAIN[t[1]][1]

    # ------------------------------------------------------------ header

    def header(self):
        d, m = self.d, self.m
        o = [GENERATED, "// Setters of records, dates, decimals and arrays of records take ownership of what they",
             "// are given and free the objects they displace.", "#pragma once", "",
             "#include <cstdint>", "#include <string>", "#include <vector>", "",
             '#include "soap/registry.h"', '#include "soap/remotable.h"', '#include "soap/variant.h"',
             '#include "soap/xmldocument.h"', '#include "soap/xsdatetime.h"', '#include "soap/xsdecimal.h"', "",
             "namespace services::%s {" % self.b, ""]
        for r in m.records():
            o.append("class %s;" % r.cls)
            if r.element:
                o.append("class %s;" % r.element)
        o.append("")
        for x in m.decls:
            if isinstance(x, EnumDecl):
                o.append("enum class %s : std::int32_t { %s };" % (x.decl, ", ".join(ident(v) for v in x.values)))
                o.append("extern const soap::EnumInfo %s;" % self.info_name(x))
            elif isinstance(x, TextDecl):
                o.append("using %s = std::string;" % x.decl)
                o.append("extern const soap::AliasInfo %s;" % self.info_name(x))
        for x in m.decls:
            if isinstance(x, ArrayDecl):
                o.append("using %s = %s;" % (x.decl, self.qualify(("array", x.item_type, x))))
                o.append("extern const soap::ArrayInfo %s;" % self.info_name(x))
        o.append("")
        late = []
        for r in self.ordered_records():
            o += self.record_decl(r, late)
        o += late + [""]
        for pt in d.porttypes:
            o += self.porttype_decl(pt)
        o += ["// Registers the binding with the SOAP runtime; runs once, later calls do nothing.",
              "void registerBinding();", "", "} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def ordered_records(self):
        """Base records before the records that extend them."""
        out, done = [], set()

        def visit(r):
            if id(r) in done:
                return
            if r.base:
                visit(r.base)
            done.add(id(r))
            out.append(r)

        for r in self.m.records():
            visit(r)
        return out

    def member(self, r, f):
        g = ident(f.name)
        if g == r.cls or g == r.element:
            g += "_"
        return g

    def has_destructor(self, r):
        return any(owned(f.type) or (f.type[0] == "array" and owned(f.type[1])) for f in r.fields)

    def record_decl(self, r, late):
        """The record class and its element class; setters that free a record are defined after
        every class is complete (appended to late)."""
        base = r.base.cls if r.base else "soap::TRemotable"
        o = ["class %s : public %s {" % (r.cls, base), "public:"]
        if self.has_destructor(r):
            o.append("    ~%s() override;" % r.cls)
        o += ["    static const soap::ClassInfo& classInfo();", "    const soap::ClassInfo& soapClass() const override;"]
        members = []
        for f in r.fields:
            g, t = self.member(r, f), self.qualify(f.type)
            mark = " F%s_Specified = true;" % f.name if f.flags & 1 else ""
            k = kind_of(f.type)
            if k in ("Int", "Long", "Short", "UnsignedByte", "Double", "Boolean", "Enum"):
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { F%s = v;%s }" % (f.name, t, f.name, mark))
            elif k in ("DateTime", "Decimal"):
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { soap::detail::replaceOwned(F%s, v);%s }" % (f.name, t, f.name, mark))
            elif k == "Record":
                o.append("    %s %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v);" % (f.name, t))
                late.append("inline void %s::set_%s(%s v) { soap::detail::replaceOwned(F%s, v);%s }"
                            % (r.cls, f.name, t, f.name, mark))
            elif k == "Array" and owned(f.type[1]):
                o.append("    const %s& %s() const { return F%s; }" % (t, g, f.name))
                setter = "soap::detail::replaceOwnedItems(F%s, std::move(v));%s" % (f.name, mark)
                if f.type[1][0] == "record":
                    o.append("    void set_%s(%s v);" % (f.name, t))
                    late.append("inline void %s::set_%s(%s v) { %s }" % (r.cls, f.name, t, setter))
                else:
                    o.append("    void set_%s(%s v) { %s }" % (f.name, t, setter))
            else:
                o.append("    const %s& %s() const { return F%s; }" % (t, g, f.name))
                o.append("    void set_%s(%s v) { F%s = std::move(v);%s }" % (f.name, t, f.name, mark))
            if f.flags & 1:
                o.append("    bool %s_Specified() const { return F%s_Specified; }" % (f.name, f.name))
            init = "{nullptr}" if k in ("Record", "DateTime", "Decimal") else "{}"
            members.append("    %s F%s%s;" % (t, f.name, init))
            if f.flags & 1:
                members.append("    bool F%s_Specified{false};" % f.name)
        if members:
            o += ["", "private:"] + members
        o += ["};", ""]
        if r.element:
            o += ["class %s : public %s {" % (r.element, r.cls), "public:",
                  "    static const soap::ClassInfo& classInfo();",
                  "    const soap::ClassInfo& soapClass() const override;", "};", ""]
        return o

    def param_cpp(self, p):
        t = p.type
        base = self.qualify(t)
        if p.mode != "In":
            return base + "&"
        if t[0] == "record" or t[0] == "enum" or (t[0] == "plain" and t[1] not in ("string", "anyType", "xmldoc")):
            return base
        return "const %s&" % base

    def porttype_decl(self, pt):
        o = ["// Port type %s {%s}" % (pt.name, pt.guid),
             "class %s : public soap::IInvokable {" % pt.name, "public:",
             "    static const soap::InterfaceInfo& interfaceInfo();"]
        for op in pt.ops:
            ret = self.result_cpp(op)
            params = ", ".join("%s %s" % (self.param_cpp(p), ident(p.name)) for p in op.params)
            o.append("    virtual %s %s(%s) = 0;" % (ret, ident(op.name), params))
        o += ["};", ""]
        return o

    def result_class(self, op):
        """The class an operation's record result is created as: the record class, or its element
        class where the port type answers with the element (the HTTP forms of an ASMX service)."""
        if not op.result_type or op.result_type[0] != "record":
            return None
        r = op.result_type[1]
        return r.element if op.result_element else r.cls

    def result_cpp(self, op):
        """The result's C++ type; an array by its declared name, which tells twins apart."""
        t = op.result_type
        if not t:
            return "void"
        cls = self.result_class(op)
        if cls:
            return "::services::%s::%s*" % (self.b, cls)
        if t[0] == "array" and t[2]:
            return "::services::%s::%s" % (self.b, t[2].decl)
        return self.qualify(t)

    # ------------------------------------------------------------ clients

    def value_info(self, t, name, cls=None):
        """A parameter or result described as a property at offset 0 (designated initializers);
        cls: the class a record result is read as."""
        k = kind_of(t)
        o = [".name = %s" % cstr(name), ".kind = soap::Kind::%s" % k, ".flags = 0"]  # flags: the registry's
        item = t[1] if k == "Array" else None
        if item:
            o.append(".itemKind = soap::Kind::%s" % kind_of(item))
        target = item or t
        if target[0] == "record":
            cls = cls if not item and cls else target[1].cls
            o.append(".recordClass = &%s::classInfo" % cls)
        if target[0] == "enum":
            o.append(".enumInfo = &%s" % self.info_name(target[1]))
        if item and t[2]:
            o.append(".arrayType = &%s" % self.info_name(t[2]))
        if k == "Record":
            o.append(".slot = &soap::detail::recordSlot<::services::%s::%s>" % (self.b, cls))
        elif k == "Array":
            o.append(".slot = &soap::detail::vectorSlot<%s>" % self.qualify(t))
        return "{%s}" % ", ".join(o)

    def client_porttypes(self):
        return [pt for pt in self.d.porttypes if pt.accessor]

    def client_header(self):
        o = [GENERATED, "// Clients of the binding's port types over HTTP. A call writes the request with the",
             "// registered names and flags and reads the answer with the runtime's reader; the caller",
             "// keeps its parameters and owns the result it gets (a record, or the records of an array).",
             "// Failures throw soap::transport::CallError (soap::transport::Fault for a SOAP Fault).",
             "// One client is for one thread at a time.", "#pragma once", "",
             "#include <memory>", "#include <string>", "",
             '#include "%s.h"' % self.b, '#include "soap/transport/settings.h"', "",
             "namespace services::%s {" % self.b, ""]
        for pt in self.client_porttypes():
            o += ["// %s at the endpoint address url." % pt.name,
                  "std::unique_ptr<%s> new%sClient(const std::string& url, const soap::transport::Settings& settings = {});"
                  % (pt.name, pt.name), ""]
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def client_source(self):
        o = [GENERATED, '#include "%s_client.h"' % self.b, "",
             '#include "soap/transport/invoker.h"', "", "namespace services::%s {" % self.b, "",
             "namespace {", ""]
        for pt in self.client_porttypes():
            methods = []
            for i, op in enumerate(pt.ops):
                tag = "%s_%s" % (pt.name, op.name)
                params = ", ".join("%s %s" % (self.param_cpp(p), ident(p.name)) for p in op.params)
                ret = self.result_cpp(op)
                if op.params:
                    o.append("constexpr soap::PropInfo %s_params[] = {" % tag)
                    o += ["    %s," % self.value_info(p.type, p.name) for p in op.params]
                    o.append("};")
                res = "nullptr"
                if op.result_type:
                    o.append("constexpr soap::PropInfo %s_result = %s;"
                             % (tag, self.value_info(op.result_type, "", self.result_class(op))))
                    res = "&%s_result" % tag
                args = ", ".join("&" + ident(p.name) for p in op.params)
                body = ["    %s %s(%s) override {" % (ret, ident(op.name), params)]
                if op.params:
                    body.append("        const void* args[] = {%s};" % args)
                if op.result_type:
                    body.append("        %s result{};" % ret)
                body.append("        m_invoker.invoke(%d, %s, %s, %s, %s);"
                            % (i, "%s_params" % tag if op.params else "{}", "args" if op.params else "{}", res,
                               "&result" if op.result_type else "nullptr"))
                if op.result_type:
                    body.append("        return result;")
                body.append("    }")
                methods += body
            o += ["", "class %sClient final : public %s {" % (pt.name, pt.name), "  public:",
                  "    %sClient(const std::string& url, const soap::transport::Settings& settings)" % pt.name,
                  "        : m_invoker(interfaceInfo(), url, settings) {}"]
            o += methods
            o += ["", "  private:", "    soap::transport::Invoker m_invoker;", "};", ""]
        o += ["} // namespace", ""]
        for pt in self.client_porttypes():
            o += ["std::unique_ptr<%s> new%sClient(const std::string& url, const soap::transport::Settings& settings) {"
                  % (pt.name, pt.name),
                  "    registerBinding();",
                  "    return std::make_unique<%sClient>(url, settings);" % pt.name, "}", ""]
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def client_files(self):
        return {self.b + "_client.h": self.client_header(), self.b + "_client.cpp": self.client_source()}

    # ------------------------------------------------------------ type descriptions of namespaces

    def types_source(self, labels):
        m = self.m
        decls = [x for x in m.decls if x.label in labels]
        o = [GENERATED, '#include "%s.h"' % self.b, "", "#include <cstddef>", "",
             "// The property tables locate fields with offsetof. Records are not standard-layout (they",
             "// have a virtual destructor) but derive from TRemotable alone, which the compiler supports.",
             '#pragma GCC diagnostic ignored "-Winvalid-offsetof"', "",
             "namespace services::%s {" % self.b, "", "namespace {", "using K = soap::Kind;",
             "constexpr auto kClass = soap::TypeInfo::Category::Class;", "} // namespace", ""]
        for x in decls:
            if isinstance(x, EnumDecl):
                o.append("static constexpr std::string_view %s_values[] = {%s};"
                         % (x.decl, ", ".join(cstr(v) for v in x.values)))
                o.append("constexpr soap::EnumInfo %s{{soap::TypeInfo::Category::Enumeration, %s}, %s_values};"
                         % (self.info_name(x), cstr(x.decl), x.decl))
            elif isinstance(x, TextDecl):
                o.append("constexpr soap::AliasInfo %s{{soap::TypeInfo::Category::Alias, %s}, K::String};"
                         % (self.info_name(x), cstr(x.decl)))
            elif isinstance(x, ArrayDecl):
                it = x.item_type
                cls = "&%s::classInfo" % it[1].cls if it[0] == "record" else "nullptr"
                en = "&%s" % self.info_name(it[1]) if it[0] == "enum" else "nullptr"
                o.append("constexpr soap::ArrayInfo %s{{soap::TypeInfo::Category::Array, %s}, K::%s, %s, %s};"
                         % (self.info_name(x), cstr(x.decl), kind_of(it), cls, en))
        o.append("")
        for r in decls:
            if isinstance(r, RecordDecl):
                o += self.record_def(r)
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def record_def(self, r):
        c = r.cls
        o = []
        if self.has_destructor(r):
            o.append("%s::~%s() { soap::releaseOwned(this, classInfo()); }" % (c, c))
        o += ["const soap::ClassInfo& %s::soapClass() const { return classInfo(); }" % c,
              "const soap::ClassInfo& %s::classInfo() {" % c]
        if r.fields:
            o.append("    static constexpr soap::PropInfo props[] = {")
            o += ["        %s," % self.prop_row(r, f) for f in r.fields]
            o.append("    };")
        base = "&soap::detail::classOf<%s>" % self.class_ref(r, r.base.cls) if r.base else "nullptr"
        o += ["    static constexpr soap::ClassInfo info{{kClass, %s}, %s, %s, &soap::detail::create<%s>, nullptr};"
              % (cstr(c), base, "props" if r.fields else "{}", c), "    return info;", "}"]
        if r.element:
            e = r.element
            o += ["const soap::ClassInfo& %s::soapClass() const { return classInfo(); }" % e,
                  "const soap::ClassInfo& %s::classInfo() {" % e,
                  "    static constexpr soap::ClassInfo info{{kClass, %s}, &soap::detail::classOf<%s>, {}, "
                  "&soap::detail::create<%s>, &%s::classInfo};" % (cstr(e), c, e, c),
                  "    return info;", "}"]
        o.append("")
        return o

    def class_ref(self, r, cls):
        """A class named inside r's own functions: qualified where one of r's accessors (of its
        chain) has that name and would hide it (a field ReturnDataset of type ReturnDataset)."""
        b = r
        while b is not None:
            if any(self.member(b, f) == cls for f in b.fields):
                return "::services::%s::%s" % (self.b, cls)
            b = b.base
        return cls

    def prop_row(self, r, f):
        t = f.type
        k = kind_of(t)
        item_kind, rec, en, arr, slot = "None", "nullptr", "nullptr", "nullptr", "nullptr"
        if k == "Array":
            it = t[1]
            item_kind = kind_of(it)
            if it[0] == "record":
                rec = "&%s::classInfo" % self.class_ref(r, it[1].cls)
            if it[0] == "enum":
                en = "&%s" % self.info_name(it[1])
            if t[2]:
                arr = "&%s" % self.info_name(t[2])
            slot = "&soap::detail::vectorSlot<%s>" % self.qualify(t)
        elif t[0] == "record":
            rec = "&%s::classInfo" % self.class_ref(r, t[1].cls)
            slot = "&soap::detail::recordSlot<%s>" % self.class_ref(r, t[1].cls)
        elif t[0] == "enum":
            en = "&%s" % self.info_name(t[1])
        has_value = "offsetof(%s, F%s_Specified)" % (r.cls, f.name) if f.flags & 1 else "-1"
        return ("{%s, K::%s, %d, K::%s, %s, %s, %s, offsetof(%s, F%s), %s, %s}"
                % (cstr(f.name), k, f.flags, item_kind, rec, en, arr, r.cls, f.name, has_value, slot))

    # ------------------------------------------------------------ port types and registration

    def binding_source(self):
        o = [GENERATED, '#include "%s.h"' % self.b, "", "#include <mutex>", "",
             '#include "services/framework/registration.h"', '#include "services/framework/settings.h"',
             '#include "soap/namespaces.h"', "", "namespace services::%s {" % self.b, ""]
        for pt in self.d.porttypes:
            o += self.porttype_def(pt)
        o += self.registration()
        o += ["} // namespace services::%s" % self.b, ""]
        return "\n".join(o)

    def porttype_def(self, pt):
        o = []
        for op in pt.ops:
            if op.params:
                o.append("static constexpr soap::ParamDecl %s_%s_params[] = {" % (pt.name, op.name))
                for p in op.params:
                    o.append("    {%s, soap::Kind::%s, %s, soap::ParamDecl::Mode::%s},"
                             % (cstr(p.name), kind_of(p.type), cstr(type_name(p.type)), p.mode))
                o.append("};")
        o.append("static constexpr soap::MethodDecl %s_methods[] = {" % pt.name)
        for op in pt.ops:
            params = "%s_%s_params" % (pt.name, op.name) if op.params else "{}"
            rk = kind_of(op.result_type) if op.result_type else "None"
            rt = cstr(type_name(op.result_type)) if op.result_type else '""'
            cls = self.result_class(op)
            o.append("    {%s, %s, soap::Kind::%s, %s%s}," % (cstr(op.name), params, rk, rt,
                                                             ", &%s::classInfo" % cls if cls else ""))
        o.append("};")
        o += ["const soap::InterfaceInfo& %s::interfaceInfo() {" % pt.name,
              "    static constexpr soap::InterfaceInfo info{%s, %s, %s_methods};"
              % (cstr(pt.name), guid_literal(pt.guid), pt.name),
              "    return info;", "}", ""]
        return o

    def type_ns_label(self, t):
        """Namespace of a parameter's or result's type: its own, an array's or its items'."""
        if t[0] == "array":
            if t[2]:
                return t[2].label
            if t[1][0] in ("record", "enum"):
                return t[1][1].label
            return None
        if t[0] in ("record", "enum", "text"):
            return t[1].label
        return None

    def op_registrations(self, pt, op):
        """(method (ReturnName, flags) or None, [(name, ns label, item, flags)])"""
        method, regs = op.method, list(op.regs)
        if pt.auto_wcf and not op.method and not op.regs:
            method = (op.name + "Result", 5)
            for p in op.params:
                t = p.type
                if t[0] in ("record", "array", "enum"):
                    item = None
                    if t[0] == "array" and kind_of(t) == "Array":
                        item = type_name(t[1]) if t[1][0] == "plain" else t[1][1].name
                    regs.append((p.name, self.type_ns_label(t), item, 4 if p.nillable else 0))
                elif p.nillable:
                    regs.append((p.name, None, None, 4))
            if op.result_type:
                regs.append((op.name + "Result", self.type_ns_label(op.result_type), None, 4))
        return method, regs

    # What step 5 registers, in order: array types, enumerations and aliases; record classes, each
    # before its element class; the item element names of array properties that have one.
    def type_registrations(self):
        return [x for x in self.m.decls if isinstance(x, (ArrayDecl, EnumDecl, TextDecl))]

    def class_registrations(self):
        return [(r, c) for r in self.m.records() for c in filter(None, (r.cls, r.element))]

    def prop_registrations(self):
        return [(r, f, f.item or (type_name(f.type[1]) if f.type[1][0] == "plain" else f.type[1][1].name))
                for r in self.m.records() for f in r.fields if kind_of(f.type) == "Array" and not f.noitem]

    def listing(self):
        """The registrations and port-type signatures as text, one entry a line, in the order the
        generated code makes them; namespaces by label."""
        o = []
        for pt in self.d.porttypes:
            o.append("interface %s ns=%s encoding=%s" % (pt.name, pt.ns, pt.encoding))
            if pt.action is not None:
                o.append("action %s %s" % (pt.name, cstr(pt.action)))
            if pt.options == "document":
                o.append("options %s document" % pt.name)
            for op in pt.ops:
                method, regs = self.op_registrations(pt, op)
                if method:
                    o.append("method %s.%s return=%s flags=%d" % (pt.name, op.name, method[0] or "-", method[1]))
                for name, label, item, flags in regs:
                    o.append("param %s.%s.%s ns=%s item=%s flags=%d" % (pt.name, op.name, name, label or "-",
                                                                     item or "-", flags))
        for x in self.type_registrations():
            o.append("type %s ns=%s xml=%s" % (x.decl, x.label, x.name))
        for r, c in self.class_registrations():
            o.append("class %s ns=%s xml=%s" % (c, r.label, r.name))
        for r, f, item in self.prop_registrations():
            o.append("propname %s.%s item=%s" % (r.cls, f.name, item))
        for r in self.m.records():
            for f in r.fields:
                t = f.type[1] if f.type[0] == "array" else f.type
                held = t[1].cls if t[0] == "record" else kind_of(t)
                o.append("field %s.%s %s flags=%d %s" % (r.cls, f.name, kind_of(f.type), f.flags, held))
        for pt in self.d.porttypes:
            for op in pt.ops:
                o.append("signature %s.%s -> %s" % (pt.name, op.name, self.result_cpp(op).replace(
                    "::services::%s::" % self.b, "")))
        return "\n".join(o) + "\n"

    def registration(self):
        d, m = self.d, self.m
        labels = []

        def ns(label):
            if label is None:
                return -1
            if label not in labels:
                labels.append(label)
            return labels.index(label)

        body = []
        for pt in d.porttypes:
            i = "%s::interfaceInfo()" % pt.name
            body.append("    inv.RegisterInterface(%s, ns[%d], %s);" % (i, ns(pt.ns), cstr(pt.encoding)))
            if pt.action is not None:
                parts = pt.action.split("{ns}")
                pieces = ([cstr(parts[0])] if parts[0] else []) + sum(
                    [["ns[%d]" % ns(pt.ns)] + ([cstr(s)] if s else []) for s in parts[1:]], [])
                expr = " + ".join(pieces) or '""'
                body.append("    inv.RegisterDefaultSOAPAction(%s, %s);" % (i, expr))
            if pt.options == "document":
                body.append("    inv.RegisterInvokeOptions(%s, soap::ioDocument);" % i)
            rows, params = [], []
            for op in pt.ops:
                method, regs = self.op_registrations(pt, op)
                if not method and not regs:
                    continue
                if regs:
                    pname = "%s_params" % op.name
                    params.append("    static constexpr framework::ParamReg %s[] = {%s};" % (pname, ", ".join(
                        "{%s, %d, %s, %d}" % (cstr(n), ns(label), cstr(item or ""), flags) for n, label, item, flags in regs)))
                rows.append("        {%s, %s, %s, %d, %s}," % (
                    cstr(op.name), "true" if method else "false", cstr(method[0] or "" if method else ""),
                    method[1] if method else 0, "%s_params" % op.name if regs else "{}"))
            if rows:
                body += params + ["    static constexpr framework::OperationReg %s_ops[] = {" % pt.name] + rows + ["    };"]
                body.append("    framework::registerOperations(%s, %s_ops, ns);" % (i, pt.name))
        types = ["        {&%s, %d, %s, %s}," % (self.info_name(x), ns(x.label), cstr(x.decl),
                                                  cstr(x.name if x.decl != x.name else ""))
                 for x in self.type_registrations()]
        classes = ["        {&%s::classInfo, %d, %s, %s}," % (c, ns(r.label), cstr(c), cstr(r.name if c != r.name else ""))
                   for r, c in self.class_registrations()]
        props = ["        {&%s::classInfo, %s, %s}," % (r.cls, cstr(f.name), cstr(item))
                 for r, f, item in self.prop_registrations()]
        tables = []
        for name, kind, rows in (("types", "TypeReg", types), ("classes", "ClassReg", classes),
                                 ("props", "PropNameReg", props)):
            if rows:
                tables += ["    static constexpr framework::%s %s[] = {" % (kind, name)] + rows + ["    };"]
        if types or classes or props:
            body += tables
            body.append("    framework::registerTypes(%s, %s, %s, ns);" % tuple(
                n if rows else "{}" for n, rows in (("types", types), ("classes", classes), ("props", props))))
        o = ["void registerBinding() {", "    static std::mutex mutex;", "    static int runs = 0;",
             "    std::lock_guard lock(mutex);", "    if (runs++ > 0) return;", ""]
        if labels:
            o.append("    const std::string ns[] = {")
            o += ["        %s, // %s" % (d.namespaces[label].uri_expr(), label) for label in labels]
            o += ["    };", ""]
        o += ["    [[maybe_unused]] auto& inv = soap::InvRegistry();"] + body + ["}", ""]
        return o


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def load(desc):
    d = Description()
    d.parse(desc)
    if not d.binding:
        raise DescError("%s: the description names no binding" % desc)
    if not re.match(r"^[A-Za-z_]\w*$", d.binding):
        raise DescError("%s: binding name %s is not an identifier" % (desc, d.binding))
    return d, Emitter(Model(d))


def generate(desc, outdir):
    d, e = load(desc)
    os.makedirs(outdir, exist_ok=True)
    for name, text in e.files().items():
        write_if_changed(os.path.join(outdir, name), text)


def generate_client(desc, outdir):
    d, e = load(desc)
    os.makedirs(outdir, exist_ok=True)
    for name, text in e.client_files().items():
        write_if_changed(os.path.join(outdir, name), text)


def generate_index(outfile, bindings):
    os.makedirs(os.path.dirname(os.path.abspath(outfile)), exist_ok=True)
    o = ["// Generated; do not edit.", '#include "services/bindings.h"', ""]
    o += ['#include "%s.h"' % b for b in bindings]
    o += ["", "namespace services {", "", "void registerBindings() {"]
    o += ["    %s::registerBinding();" % b for b in bindings]
    o += ["}", "", "} // namespace services", ""]
    write_if_changed(outfile, "\n".join(o))


def main(argv):
    try:
        if len(argv) >= 3 and argv[1] == "--index":
            generate_index(argv[2], argv[3:])
        elif len(argv) == 4 and argv[1] == "--client":
            generate_client(argv[2], argv[3])
        elif len(argv) == 3 and argv[1] == "--registrations":
            sys.stdout.write(load(argv[2])[1].listing())
        elif len(argv) == 3 and argv[1] == "--outputs":
            print(";".join(load(argv[2])[1].outputs()))
        elif len(argv) == 3 and argv[1] == "--plan":
            d, e = load(argv[2])
            print(";".join(e.outputs()))
            print(";".join(d.files))
        elif len(argv) == 3 and argv[1] == "--depends":
            d = Description()
            d.parse(argv[2])
            print(";".join(d.files))
        elif len(argv) == 3:
            generate(argv[1], argv[2])
        else:
            sys.stderr.write("usage: bindgen.py <description> <output dir> | --outputs <description> | "
                             "--depends <description> | --plan <description> | --registrations <description> | --client <description> <output dir> | "
                             "--index <file> <binding>...\n")
            return 2
    except DescError as e:
        sys.stderr.write("binding description error: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
