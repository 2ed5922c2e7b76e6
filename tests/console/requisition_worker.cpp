// A buyer's session in a process of its own: loads the module's parts, opens the console on the
// company's default warehouse, ticks every row with a delivery date and generates the requisitions.
// Prints the messages the console showed.
//
//   requisition_worker CONNINFO

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "buyer_session.h"
#include "console/U_ConsoleSolicitacaoCompraProdutos.h"
#include "dataaccess/query.h"
#include "module/module_core.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace {

// Answers Yes to every question and prints every message.
class YesDialogs : public ui::Dialogs {
  public:
    void warning(const QString& t) override { std::printf("%s\n", t.toUtf8().constData()); }
    void information(const QString& t) override { warning(t); }
    bool confirm(const QString&) override { return true; }
    void error(const QString& t) override { warning(t); }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    bool fileExists(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
    QString clipboardText() override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::setDialogs(std::make_unique<YesDialogs>());
    BuyerSession session(argv[1]);
    auto* console = forms::create<TF_ConsoleSolicitacaoCompraProdutos>(ui::Application::instance().owner());
    console->show();
    QTest::qWait(10);
    dataaccess::Query& q = *console->Q_Principal;
    for (int r = 0; r < q.recordCount(); ++r) {
        q.setValueAt(r, q.fieldByName("SELECIONADO").index(), dataaccess::Value(1.0));
        q.setValueAt(r, q.fieldByName("QUANTIDADE_RECOMENDADA").index(), dataaccess::Value(5.0));
        q.setValueAt(r, q.fieldByName("PREVISAO_ENTREGA").index(), dataaccess::Value("10/02/2027"));
    }
    q.post();
    console->btnGeraSolicitacoes->click();
    delete console;
    std::fflush(stdout);
    return 0;
}
