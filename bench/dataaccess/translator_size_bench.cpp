// Time and peak memory of translating very large and very deep statements. Each case runs in a
// child process of its own, so that its peak resident size is its own; the time is set against one
// plain pass of the tokenizer over the same text, measured in the same child.
//
//   translator_size_bench [MEGABYTES]     (10 by default)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dataaccess/oracle_translator.h"
#include "dataaccess/sql_tokens.h"

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double secondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string wide(std::size_t bytes) {
    std::string s = "SELECT C0";
    for (std::size_t i = 1; s.size() < bytes; ++i) s += ", C" + std::to_string(i);
    return s + " FROM T";
}

std::string conjunctions(std::size_t bytes) {
    std::string s = "SELECT A FROM T WHERE A0 = 0";
    for (std::size_t i = 1; s.size() < bytes; ++i)
        s += " AND A" + std::to_string(i) + " = " + std::to_string(i);
    return s;
}

std::string nested(int depth) {
    return "SELECT " + std::string(std::size_t(depth), '(') + "1" + std::string(std::size_t(depth), ')') +
           " FROM DUAL";
}

// Typical ERP selects joined with UNION ALL until the text has the size.
std::string typical(std::size_t bytes) {
    const std::string one =
        "SELECT P.CODIGO_PRODUTO, NVL(E.ESTOQUE_MINIMO, 0) MINIMO, DECODE(P.SITUACAO, 'A', 'Ativo', "
        "'Inativo') SIT, "
        "L.DESCRICAO || ' - ' || P.DESCRICAO NOME FROM TELOK_VEN.PRODUTO P, TELOK_MAT.ESTOQUE E, "
        "TELOK_VEN.LINHA L "
        "WHERE E.CODIGO_MATERIAL(+) = P.CODIGO_MATERIAL AND L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
        "AND P.DESCRICAO LIKE :DESCRICAO AND P.DATA_CADASTRO <= SYSDATE";
    std::string s = one;
    while (s.size() < bytes) s += "\nUNION ALL\n" + one;
    return s;
}

void measure(const char* name, const std::function<std::string()>& make) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const std::string sql = make();
        const long before = peakKb();
        std::string outcome;
        const double cpu0 = cpuSeconds();
        const double t = secondsOf([&] {
            try {
                const auto tr = dataaccess::translateOracle(sql, dataaccess::PackageCatalog{});
                outcome = std::to_string(tr.statements.front().sql.size()) + " bytes out";
            } catch (const dataaccess::TranslationError& e) {
                outcome = std::string("refused: ") + e.what();
            }
        });
        const double cpu = cpuSeconds() - cpu0;
        const long peak = peakKb();
        // The baseline after the peak was taken, so that its memory does not count.
        std::size_t tokens = 0;
        const double scan = secondsOf([&] { tokens = dataaccess::sql::tokenize(sql).size(); });
        std::printf("%-26s %6.2f MB in, %8zu tokens: %6.3f s (cpu %5.3f s, %4.1fx one tokenizer pass), "
                    "peak +%6.1f MB (%4.1fx the text); %s\n",
                    name, double(sql.size()) / 1e6, tokens, t, cpu, scan > 0 ? t / scan : 0,
                    double(peak - before) / 1024, double(peak - before) * 1024 / double(sql.size()),
                    outcome.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("%-28s crashed (status %d)\n", name, status);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t bytes = std::size_t((argc > 1 ? std::atof(argv[1]) : 10.0) * 1e6);
    measure("wide select list", [&] { return wide(bytes); });
    measure("conjunctions", [&] { return conjunctions(bytes); });
    measure("typical selects", [&] { return typical(bytes); });
    measure("1,000 parentheses deep", [] { return nested(1000); });
    measure("10,000 parentheses deep", [] { return nested(10000); });
    measure("100,000 parentheses deep", [] { return nested(100000); });
    return 0;
}
