#include "host/headless_export.h"

#include <libpq-fe.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/recomendacao.h"
#include "dataaccess/database.h"
#include "dataaccess/query.h"
#include "dbhelpers/convencoes.h"
#include "dbhelpers/db_helpers.h"
#include "dbhelpers/settings.h"
#include "errors/U_Erro.h"
#include "grid/grid_library.h"

namespace host {

namespace {

// Nothing is asked: every message goes to the standard error.
void diz(const QString& texto) {
    std::fprintf(stderr, "telok-host: %s\n", qPrintable(texto));
}

// Ctrl+C or the job stopped (SIGINT, SIGTERM): the search running on the server is cancelled and
// nothing is written. The previous handlers come back at the end of the export.
class Interrupcao {
  public:
    explicit Interrupcao(pg_conn* conexao) {
        s_pedida = 0;
        s_cancelamento = PQgetCancel(conexao);
        struct sigaction acao {};
        acao.sa_handler = &Interrupcao::trata;
        sigemptyset(&acao.sa_mask);
        sigaction(SIGINT, &acao, &m_int);
        sigaction(SIGTERM, &acao, &m_term);
    }
    ~Interrupcao() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
        PGcancel* c = s_cancelamento;
        s_cancelamento = nullptr;
        PQfreeCancel(c);
    }
    Interrupcao(const Interrupcao&) = delete;
    Interrupcao& operator=(const Interrupcao&) = delete;
    static bool pedida() { return s_pedida != 0; }

  private:
    static void trata(int) {
        s_pedida = 1;
        // PQcancel may be called from a signal handler.
        char erro[256];
        if (PGcancel* c = s_cancelamento) PQcancel(c, erro, sizeof erro);
    }
    static inline volatile std::sig_atomic_t s_pedida = 0;
    static inline PGcancel* volatile s_cancelamento = nullptr;
    struct sigaction m_int {
    }, m_term{};
};

// Tells on the standard error what the export is doing once it has taken more than a second, and
// every five seconds after, so that a job's log shows it is working.
class Progresso {
  public:
    Progresso() : m_inicio(std::chrono::steady_clock::now()), m_vigia([this] { vigia(); }) {}
    ~Progresso() {
        {
            std::lock_guard trava(m_mutex);
            m_fim = true;
        }
        m_sinal.notify_all();
        m_vigia.join();
    }
    Progresso(const Progresso&) = delete;
    Progresso& operator=(const Progresso&) = delete;
    void etapa(std::string texto) {
        std::lock_guard trava(m_mutex);
        m_etapa = std::move(texto);
    }

  private:
    void vigia() {
        std::unique_lock trava(m_mutex);
        auto proxima = m_inicio + std::chrono::seconds(1);
        while (!m_sinal.wait_until(trava, proxima, [this] { return m_fim; })) {
            const auto segundos =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_inicio);
            std::fprintf(stderr, "telok-host: %s (%lld s)\n", m_etapa.c_str(),
                         static_cast<long long>(segundos.count()));
            proxima += std::chrono::seconds(5);
        }
    }
    const std::chrono::steady_clock::time_point m_inicio;
    std::mutex m_mutex;
    std::condition_variable m_sinal;
    std::string m_etapa = "verificando o almoxarifado";
    bool m_fim = false;
    std::thread m_vigia;
};

const char* kInterrompida = "exportação interrompida; nenhum arquivo gravado.";

} // namespace

int exportWithoutScreen(dataaccess::Connection& connection, const HeadlessExport& request) {
    telok::adotaConvencoesDoServidor();
    dataaccess::Database database("Data_Base");
    database.setHandle(connection.handle());
    dataaccess::setShortDateFormat("dd/mm/yyyy");
    grid::libraryInitialize();
    struct Finalize {
        ~Finalize() { grid::libraryFinalize(); }
    } finalize;
    using console::Recomendacao;
    // The period as the screen takes it: a number the field would show otherwise (1E+20 reads as
    // 120 there) is refused.
    if (!Recomendacao::mesesValidos(request.months)) {
        diz(Recomendacao::mensagemMesesInvalidos());
        return 1;
    }
    const Interrupcao interrupcao(connection.raw());
    Progresso progresso;
    try {
        // A login that may request no group would get an empty sheet for any warehouse.
        {
            dataaccess::Query direitos("Data_Base");
            direitos.setSqlText("SELECT COUNT(1) N FROM TELOK_MAT.GRUPO_USUARIO WHERE USUARIO = TRIM(USER) "
                                "AND SOLICITA_COMPRA = 1");
            direitos.open();
            if (direitos.fieldByName("N").asFloat() == 0) {
                diz(QString::fromUtf8(
                        "O usuário %1 não tem permissão para solicitar compras de nenhum grupo.")
                        .arg(QString::fromStdString(telok::UsuarioBanco())));
                return 1;
            }
        }
        // As the screen does it: the warehouse must be given and be one of the company's.
        if (request.warehouse <= 0) {
            diz(QString::fromUtf8("É Necessário informar o Almoxarifado!"));
            return 1;
        }
        if (!Recomendacao::nomeDoAlmoxarifado(request.warehouse)) {
            diz(QString::fromUtf8("Almoxarifado inexistente ou não pertence a empresa selecionada!"));
            return 1;
        }
        Recomendacao recomendacao;
        recomendacao.defineTempoLimite(telok::loadDeploymentSettings().tempoLimitePesquisa);
        progresso.etapa("localizando os produtos do almoxarifado " +
                        std::to_string(static_cast<long long>(request.warehouse)));
        recomendacao.localiza({request.warehouse, request.months, request.minimum});
        if (Interrupcao::pedida()) {
            diz(QString::fromUtf8(kInterrompida));
            return 1;
        }
        const auto agrupamento =
            request.byLine ? console::Agrupamento::Linha : console::Agrupamento::FamiliaGrupo;
        progresso.etapa("gravando " + request.file);
        // The file is written whole under a temporary name and then renamed: a stop while it is
        // written is taken once it is done, and the complete file stays.
        recomendacao.exporta(QString::fromStdString(request.file), agrupamento);
        if (Interrupcao::pedida()) {
            diz(QString::fromUtf8("exportação interrompida depois de gravar %1.")
                    .arg(QString::fromStdString(request.file)));
            return 1;
        }
        std::fprintf(stderr, "telok-host: %s: %d linhas exportadas\n", request.file.c_str(),
                     recomendacao.linhas().recordCount());
        return 0;
    } catch (const dataaccess::DatabaseError& e) {
        if (Interrupcao::pedida()) {
            diz(QString::fromUtf8(kInterrompida));
            return 1;
        }
        // The buyer's text of the error, as the screen's error form shows it.
        std::fprintf(stderr, "telok-host: export: %s\n", qPrintable(TF_Erro::traduz(e)));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "telok-host: export: %s\n", e.what());
        return 1;
    }
}

} // namespace host
