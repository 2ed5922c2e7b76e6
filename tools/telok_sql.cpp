// telok-sql: shows how a statement of the module's Oracle dialect is translated for PostgreSQL and,
// given a connection, runs it.
//
//   telok-sql [--package OWNER.PKG ...] [--row-form SCHEMA.FUNCTION ...] [FILE]
//                                                         print the translation
//   telok-sql --conn CONNINFO [--param NAME=VALUE ...] [--text NAME=VALUE ...]
//             [--date NAME=dd/mm/yyyy ...] [FILE]         run it and print the rows
//
// The statement comes from FILE, or from standard input. A --param value that reads as a number
// is bound as a number, otherwise as text.

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"

using namespace dataaccess;

namespace {

// Prints to standard error, so standard output carries only translations and rows, and returns 2
// so that main can end with "return usage()". The help options take this path too.
int usage() {
    std::cerr
        << "usage: telok-sql [--conn CONNINFO] [--package OWNER.PKG] [--row-form SCHEMA.FUNCTION]\n"
           "                 [--param NAME=VALUE] [--text NAME=VALUE] [--date NAME=dd/mm/yyyy] [FILE]\n";
    return 2;
}

// Works byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which a plain char holding a non-ASCII byte can have.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Parameters are positional: params[0] is the name bound to $1, hence the i + 1.
void printTranslation(const Translation& t) {
    for (const PgStatement& st : t.statements) {
        std::cout << st.sql << ";\n";
        for (std::size_t i = 0; i < st.params.size(); ++i)
            std::cout << "-- $" << i + 1 << " = :" << st.params[i] << "\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string conninfo, file;
    // Kept apart from conninfo so that an explicitly empty connection string still selects the
    // connected path.
    bool haveConn = false;
    // Filled from the command line and used only without --conn; the connected path translates
    // through the connection instead.
    PackageCatalog offline;
    offline.conventions = telok::convencoesDoServidor();
    struct Binding {
        std::string name, value;
        char kind;
    };
    std::vector<Binding> bindings;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the argument loop past it. A
        // missing value throws, and the catch below turns that into exit status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--conn") {
                conninfo = next();
                haveConn = true;
            } else if (a == "--package") {
                std::string p = lower(next());
                auto dot = p.find('.');
                if (dot == std::string::npos) return usage();
                // Splits at the first dot and joins with two underscores: "HR.PAY" is lowered to
                // "hr.pay" and stored as "hr__pay". Row forms below keep their dot.
                offline.packageSchemas.insert(p.substr(0, dot) + "__" + p.substr(dot + 1));
            } else if (a == "--row-form") {
                std::string f = lower(next());
                if (f.find('.') == std::string::npos) return usage();
                offline.rowForms.insert(f);
            } else if (a == "--param" || a == "--text" || a == "--date") {
                std::string nv = next();
                auto eq = nv.find('=');
                if (eq == std::string::npos) return usage();
                // Only the first '=' separates, so "X=a=b" gives name "X" and value "a=b". The
                // third character of the option becomes the kind: 'p', 't' or 'd'.
                bindings.push_back({nv.substr(0, eq), nv.substr(eq + 1), a[2]});
            } else if (a == "-h" || a == "--help") {
                return usage();
            } else if (file.empty()) {
                file = a;
            } else {
                return usage();
            }
        } catch (const std::invalid_argument& e) {
            std::cerr << "telok-sql: " << e.what() << "\n";
            return 2;
        }
    }
    std::string sql;
    if (file.empty() || file == "-") {
        // Stream buffer iterators do not skip whitespace, so line breaks, which end "--" comments,
        // reach the translator.
        sql.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(file);
        if (!in) {
            std::cerr << "telok-sql: cannot read " << file << "\n";
            return 1;
        }
        sql.assign(std::istreambuf_iterator<char>(in), {});
    }

    try {
        if (!haveConn) {
            printTranslation(translateOracle(sql, offline));
            return 0;
        }
        telok::adotaConvencoesDoServidor();
        Connection& conn = Session::defaultSession().openConnection(conninfo);
        // Query q below is built with this same name. Being declared first, db is destroyed after
        // q.
        Database db("Data_Base");
        db.setHandle(conn.handle());
        // Printed before any binding, so the translation is visible even when a value is rejected
        // or execution fails.
        printTranslation(conn.translate(sql));
        Query q("Data_Base");
        q.setSqlText(sql);
        for (const Binding& b : bindings) {
            Param& p = q.paramByName(b.name);
            if (b.kind == 'd') {
                auto d = DateTime::parseShort(b.value);
                if (!d) throw ConversionError("'" + b.value + "' não é uma data válida");
                p.setAsDateTime(*d);
            } else if (auto v = parseFloat(b.value); b.kind == 'p' && v) {
                // Needs both kind 'p' and a successful parse: "--param N=42" binds a number, while
                // "--text N=42" falls through to the string branch.
                p.setAsFloat(*v);
            } else {
                p.setAsString(b.value);
            }
        }
        // A block of NULL; statements translates to nothing to run.
        const auto& t = conn.translate(q.sqlText());
        // Rows or a count, as the statement itself says (parentheses and comments before it included).
        if (t.statements.empty() || !t.statements.back().returnsRows) {
            // The emptiness test precedes back(), which is undefined on an empty list. With
            // several statements, the last one alone decides between this path and printing rows.
            q.execSQL();
            std::cout << "-- " << q.rowsAffected() << " row(s) affected\n";
            return 0;
        }
        q.open();
        for (int c = 0; c < q.fieldCount(); ++c) std::cout << (c ? "\t" : "") << q.field(c).fieldName();
        std::cout << "\n";
        for (q.first(); !q.eof(); q.next()) {
            for (int c = 0; c < q.fieldCount(); ++c) std::cout << (c ? "\t" : "") << q.field(c).asString();
            std::cout << "\n";
        }
        std::cout << "-- " << q.recordCount() << " row(s)\n";
    } catch (const std::exception& e) {
        std::cerr << "telok-sql: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
