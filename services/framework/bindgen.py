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

The description's format is told in generator/description.py.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # the generator runs from the source tree, which stays clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from generator.clients import ClientEmitter  # noqa: E402
from generator.description import DescError, Description  # noqa: E402
from generator.model import Model  # noqa: E402
from generator.records import RecordEmitter  # noqa: E402
from generator.registration import RegistrationEmitter  # noqa: E402


class Binding:
    """The files of one binding: its header and sources of types (records), its port types and
    registration, its clients."""

    def __init__(self, model):
        self.b = model.d.binding
        self.records = RecordEmitter(model)
        self.registration = RegistrationEmitter(model)
        self.clients = ClientEmitter(model)

    def files(self):
        out = {self.b + ".h": self.records.header(), self.b + ".cpp": self.registration.binding_source()}
        for name, labels in zip(self.records.source_names(), self.records.groups):
            out[name] = self.records.types_source(labels)
        return out

    def outputs(self):
        return [self.b + ".h", self.b + ".cpp"] + self.records.source_names()

    def listing(self):
        return self.registration.listing()

    def client_files(self):
        return self.clients.client_files()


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
    return d, Binding(Model(d))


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
