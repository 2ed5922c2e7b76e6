"""Reads a binding description into declarations, namespaces and port types.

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


class DescError(Exception):
    pass


class Namespace:
    def __init__(self, label, kind, value, default=None):
        self.label, self.kind, self.value, self.default = label, kind, value, default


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
