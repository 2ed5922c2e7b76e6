"""C++ names of a resolved binding: identifiers, literals, the types of members, parameters and
results. The emitters share them."""

import re

from .description import PLAIN
from .model import owned

CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq NULL EOF errno assert""".split())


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


GENERATED = "// Generated from the binding description; do not edit."


def guid_literal(guid):
    h = guid.replace("-", "")
    return "soap::Guid{0x%s, 0x%s, 0x%s, {%s}}" % (h[0:8], h[8:12], h[12:16], ", ".join(
        "0x" + h[i:i + 2] for i in range(16, 32, 2)))


class CppNames:
    """What the emitters name alike: a binding's types as C++ sees them."""

    def __init__(self, model):
        self.m, self.d = model, model.d
        self.b = self.d.binding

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

    def member(self, r, f):
        g = ident(f.name)
        if g == r.cls or g == r.element:
            g += "_"
        return g

    def param_cpp(self, p):
        t = p.type
        if p.mode != "In":
            return self.given_cpp(t) + "&"
        base = self.qualify(t)
        if t[0] == "record" or t[0] == "enum" or (t[0] == "plain" and t[1] not in ("string", "anyType", "xmldoc")):
            return base
        return "const %s&" % base

    def element_cpp(self, t, cls=None):
        """The C++ type of an owned value: a record (its class, or cls), a date-time or decimal."""
        if t[0] == "record":
            return "::services::%s::%s" % (self.b, cls or t[1].cls)
        return "soap::TXSDateTime" if t[1] == "dateTime" else "soap::TXSDecimal"

    def given_cpp(self, t, cls=None):
        """The C++ type of a value given to the caller (a result, an out parameter): what it owns is
        held by std::unique_ptr; an array by its declared name, which tells twins apart, unless its
        items are owned."""
        if owned(t):
            return "std::unique_ptr<%s>" % self.element_cpp(t, cls)
        if t[0] == "array" and owned(t[1]):
            return "std::vector<std::unique_ptr<%s>>" % self.element_cpp(t[1])
        if t[0] == "array" and t[2]:
            return "::services::%s::%s" % (self.b, t[2].decl)
        return self.qualify(t)

    def result_class(self, op):
        """The class an operation's record result is created as: the record class, or its element
        class where the port type answers with the element (the HTTP forms of an ASMX service)."""
        if not op.result_type or op.result_type[0] != "record":
            return None
        r = op.result_type[1]
        return r.element if op.result_element else r.cls

    def result_cpp(self, op):
        return self.given_cpp(op.result_type, self.result_class(op)) if op.result_type else "void"

    def result_shape(self, op):
        """The result as the listing names it: a record class starred, an array by its declared
        name."""
        t = op.result_type
        if not t:
            return "void"
        cls = self.result_class(op)
        if cls:
            return "%s*" % cls
        if t[0] == "array" and t[2]:
            return t[2].decl
        return self.qualify(t).replace("::services::%s::" % self.b, "")
