// The binding generator on small descriptions: what each makes the binding register (the
// generator's own listing of its registrations, property tables and port-type signatures), and
// the descriptions it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tagged catalogue that the snippets import.
const char* const kShelf = R"(namespace a = "urn:a"
namespace b = "urn:b"
enum Cor in a tags C: Branco, Preto
record R in a tags C
    x: string o; items: array of Item o
record S in a tags T
    y: int o
record Item in a tags CT
    z: string o
array ArrayOfItem in a of Item tags CT
record Twin in b tags C
    s: XML document r
record Twin in b class Twin3 element none tags C
    s: xmldoc r
)";

// Everything a port type needs but its operations.
const char* const kPort = R"(    namespace n
    encoding "utf-8"
    action none
    options none
)";

// Runs the generator as a separate process on small description files. The directory and its
// catalogue are made once for the suite, and each run overwrites the same snippet file, so the
// runs must follow one another.
class GeneratorSnippets : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's files.
        s_dir = fs::temp_directory_path() / ("bindgen-snippets-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        // The temporary stream is closed at the end of the statement, so the catalogue is complete
        // on disk before the generator imports it by its relative name.
        std::ofstream(s_dir / "shelf.desc") << kShelf;
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // Runs the generator's listing on the description; the exit status goes to rc.
    static std::string run(const std::string& desc, int& rc) {
        // Closed at the end of this statement as well; the child process started below must find
        // the whole text.
        std::ofstream(s_dir / "snippet.desc") << desc;
        // Error output is merged into standard output, because popen delivers just the latter and
        // the refusal messages are checked in the returned text.
        std::string cmd = std::string(TELOK_PYTHON) + " " + TELOK_BINDGEN + " --registrations " +
                          (s_dir / "snippet.desc").string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        // No process means no exit status to judge, so the exception ends the test as a failure.
        if (!p) throw std::runtime_error("cannot run the generator");
        std::string text;
        // A line longer than 511 characters arrives in several pieces, which the loop joins again
        // by appending.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        // This is the status as pclose reports it, not the bare exit code: an exit with 1 usually
        // shows as 256. Callers should compare it with zero and nothing else.
        rc = pclose(p);
        return text;
    }

    static inline fs::path s_dir;
};

} // namespace

TEST_F(GeneratorSnippets, DescriptionsAndWhatTheyRegister) {
    // Each case is a complete description with lines that must and must not be listed. Absent
    // entries match as prefixes: "class S" also excludes S2, while the blank at the end of "class
    // Item " excludes that class and still allows Item7.
    struct Case {
        const char* what;
        std::string desc;
        std::vector<std::string> present; // whole lines, in this order
        std::vector<std::string> absent;  // line starts
    } cases[] = {
        {"use tagged adopts the tagged types under the catalogue's names",
         "binding t\nimport \"shelf.desc\"\nuse tagged C\n",
         {"type Cor ns=a xml=Cor", "type ArrayOfItem ns=a xml=ArrayOfItem", "class R2 ns=a xml=R",
          "class R ns=a xml=R", "class Item2 ns=a xml=Item", "class Item ns=a xml=Item",
          "propname R2.items item=Item", "field R2.items Array flags=1 Item2"},
         {"class S"}},
        {"a use that names a type wins over the tag after it",
         "binding t\nimport \"shelf.desc\"\nuse record Item class Item7 element none\nuse enum Cor as Cor2\n"
         "use tagged C\n",
         {"type Cor2 ns=a xml=Cor", "class Item7 ns=a xml=Item", "field R2.items Array flags=1 Item7"},
         {"class Item2", "class Item ", "type Cor "}},
        {"... and before it",
         "binding t\nimport \"shelf.desc\"\nuse tagged C\nuse record Item class Item7 element none\n"
         "use enum Cor as Cor2\n",
         {"type Cor2 ns=a xml=Cor", "class Item7 ns=a xml=Item", "field R2.items Array flags=1 Item7"},
         {"class Item2", "class Item ", "type Cor "}},
        {"a use without the tag takes that type alone",
         "binding t\nimport \"shelf.desc\"\nuse record S\n",
         {"class S2 ns=a xml=S"},
         {"class R", "type "}},
        {"twins of a catalogue are both adopted by the tag",
         "binding t\nimport \"shelf.desc\"\nuse tagged C\n",
         {"class Twin2 ns=b xml=Twin", "class Twin ns=b xml=Twin", "class Twin3 ns=b xml=Twin",
          "field Twin2.s XmlDocument flags=128 XmlDocument",
          "field Twin3.s XmlDocument flags=128 XmlDocument"},
         {}},
        {"twin records and arrays: the XML name finds the twin that carries it, a class name its own",
         std::string(
             "binding t\nclasses plain\nnamespace n = \"urn:n\"\n"
             "record DS in n\n    schema: XML document r\nrecord DS in n class DS2\n    schema: xmldoc r\n"
             "record Add in n\n    d: DS o\nrecord Edit in n\n    d: DS2 o\n"
             "array ArrayOfAdd in n of Add as ArrayOfAdd2\narray ArrayOfAdd in n of Add\n"
             "porttype P {00000000-0000-0000-0000-000000000001}\n") +
             kPort + "    op a(): ArrayOfAdd2\n    op b(): ArrayOfAdd\n    op c(): DS\n    op d(): DS2\n",
         {"type ArrayOfAdd2 ns=n xml=ArrayOfAdd", "type ArrayOfAdd ns=n xml=ArrayOfAdd",
          "class DS ns=n xml=DS", "class DS2 ns=n xml=DS", "field Add.d Record flags=1 DS",
          "field Edit.d Record flags=1 DS2", "signature P.a -> ArrayOfAdd2", "signature P.b -> ArrayOfAdd",
          "signature P.c -> DS*", "signature P.d -> DS2*"},
         {}},
        {"an operation answers with the record class, or with the element class where it says so; "
         "a port type takes another's operations",
         std::string("binding t\nnamespace n = \"urn:n\"\nrecord Ret in n\n    Id: int\n"
                     "porttype P {00000000-0000-0000-0000-000000000001}\n") +
             kPort + "    op soap(): Ret\n    op http(): element Ret\n    op log()\n" +
             "porttype Q {00000000-0000-0000-0000-000000000002}\n" + kPort + "    operations of P\n",
         {"class Ret2 ns=n xml=Ret", "class Ret ns=n xml=Ret", "signature P.soap -> Ret2*",
          "signature P.http -> Ret*", "signature P.log -> void", "signature Q.soap -> Ret2*",
          "signature Q.http -> Ret*", "signature Q.log -> void"},
         {"method", "param"}},
        {"array properties without a registered item name, in either wording",
         "binding t\nnamespace n = \"urn:n\"\nrecord I in n\n    v: int\nrecord H in n\n"
         "    a: array of I o (no item name registered); b: array of I o noitem; c: array of I o;\n"
         "    d: array of string o item texto\n",
         {"propname H2.c item=I", "propname H2.d item=texto", "field H2.a Array flags=1 I2",
          "field H2.b Array flags=1 I2"},
         {"propname H2.a", "propname H2.b"}},
        {"operation and parameter registrations of a WCF port type",
         std::string(
             "binding t\nnamespace n = \"urn:n\"\nnamespace r = \"urn:r\"\nrecord In in n\n    v: int o\n"
             "record Out in r\n    v: int o\narray ArrayOfIn in n of In\n"
             "porttype P {00000000-0000-0000-0000-000000000001}\n    namespace n\n    encoding \"utf-8\"\n"
             "    action \"{ns}P/%operationName%\"\n    options document\n    register wcf\n") +
             "    op Put(token: int; x: In n; xs: array of In n; id: long; s: string n): Out\n",
         {"interface P ns=n encoding=utf-8", "action P \"{ns}P/%operationName%\"", "options P document",
          "method P.Put return=PutResult flags=5", "param P.Put.x ns=n item=- flags=4",
          "param P.Put.xs ns=n item=In flags=4", "param P.Put.s ns=- item=- flags=4",
          "param P.Put.PutResult ns=r item=- flags=4"},
         {"param P.Put.token", "param P.Put.id"}},
    };
    for (const Case& c : cases) {
        int rc = 0;
        std::string out = run(c.desc, rc);
        // After a failed run the text is an error message, so searching it for registrations would
        // just add noise.
        ASSERT_EQ(rc, 0) << c.what << "\n" << out;
        std::size_t from = 0;
        for (const std::string& line : c.present) {
            // The newline put in front lets the first line match like any other, and the newlines
            // around the wanted text make it match as a whole line: "class R" is not found in
            // "class R2".
            std::size_t at = ("\n" + out).find("\n" + line + "\n", from);
            EXPECT_NE(at, std::string::npos) << c.what << ": no line (or out of order) '" << line << "'\n"
                                             << out;
            // Continues at the last character of the match, before its closing newline, because
            // that newline also opens the next line. With "ab" and "cd" on adjacent lines, "ab"
            // matches at 0, the search resumes at 2 and finds "cd" at 3. After a miss the position
            // stays, so the remaining lines are still looked for.
            if (at != std::string::npos) from = at + line.size();
        }
        // Searched from the beginning and without a closing newline, so a listed line that merely
        // starts with this text fails the case, wherever it stands.
        for (const std::string& start : c.absent)
            EXPECT_EQ(("\n" + out).find("\n" + start), std::string::npos) << c.what << ": '" << start << "'\n"
                                                                          << out;
    }
}

TEST_F(GeneratorSnippets, RefusesWhatItCannotTellApart) {
    const std::string head = "binding t\nnamespace n = \"urn:n\"\n";
    // Ends after the port type's settings, so a case can append operations that belong to this
    // port type.
    const std::string port = std::string("porttype P {00000000-0000-0000-0000-000000000001}\n") + kPort;
    struct Case {
        std::string desc;
        const char* message;
    } cases[] = {
        {head + "record X in n\n    v: int\nrecord X in n\n    w: int\n",
         "snippet.desc:5: record X (n) declared twice"},
        {head + "array A in n of string\narray A in n of string\n", "array A (n) declared twice"},
        {head + "record T in n class T3 element none\n    v: int\nrecord T in n class T4 element none\n    "
                "v: int\n"
                "record U in n\n    t: T o\n",
         "type T has twins (T3, T4); write the class name"},
        {head + "record R in n element none\n    v: int\n" + port + "    op get(): element R\n",
         "the result of get is no record with an element class"},
        {head + port + "    operations of Z\n", "no port type Z above"},
        {head + "record R in n\n    d: XML documents r\n", "unexpected 'documents'"},
    };
    for (const Case& c : cases) {
        int rc = 0;
        std::string out = run(c.desc, rc);
        // A nonzero status alone could also mean that the generator did not start or broke down,
        // so the message has to be found too. It is searched as a fragment, which leaves the path
        // and the wording around it open.
        EXPECT_NE(rc, 0) << c.desc;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.desc << "\n" << out;
    }
}
