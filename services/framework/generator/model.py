"""Resolves a description: adopts the imported types it uses, names their classes and resolves every
type written to the declaration it means."""

import copy
import re

from .description import PLAIN, ArrayDecl, DescError, RecordDecl, check_counts, parse_options, tally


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
                    held = p.type[1] if p.type[0] == "array" else p.type
                    if p.mode == "InOut" and held in (("plain", "dateTime"), ("plain", "decimal")):
                        raise DescError("%s: in-out parameters of dates or decimals are not supported" % op.where)
                if op.result:
                    op.result_type = self.resolve_type(op.result, op.where)
                if op.result_element and (op.result_type[0] != "record" or not op.result_type[1].element):
                    raise DescError("%s: the result of %s is no record with an element class" % (op.where, op.name))
                for reg in op.regs:
                    if reg[1] and reg[1] not in self.d.namespaces:
                        raise DescError("%s: unknown namespace label '%s'" % (op.where, reg[1]))

    def records(self):
        return [x for x in self.decls if isinstance(x, RecordDecl)]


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


def type_name(t):
    """XML type name of a type (for the interface description)."""
    if t[0] == "plain":
        return t[1]
    if t[0] == "array":
        return t[2].name if t[2] else "array of " + type_name(t[1])
    return t[1].name


def owned(t):
    return t[0] == "record" or t == ("plain", "dateTime") or t == ("plain", "decimal")


def type_ns_label(t):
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


def op_registrations(pt, op):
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
                regs.append((p.name, type_ns_label(t), item, 4 if p.nillable else 0))
            elif p.nillable:
                regs.append((p.name, None, None, 4))
        if op.result_type:
            regs.append((op.name + "Result", type_ns_label(op.result_type), None, 4))
    return method, regs


def prop_item(f):
    """The registered item element name of a record's array field; None where it has none."""
    if kind_of(f.type) != "Array" or f.noitem:
        return None
    return f.item or (type_name(f.type[1]) if f.type[1][0] == "plain" else f.type[1][1].name)
