#pragma once
// The accounting inconsistencies the database has just recorded, listed and printable. Opened by
// the error form for an error of online accounting.

#include <QString>
#include <memory>

#include "dataaccess/query.h"
#include "forms/C_Form5.h"
#include "report/report.h"

namespace grid {
class GridControl;
class TableView;
class GridColumn;
} // namespace grid

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

    QToolButton* B_Imprime;
    std::unique_ptr<dataaccess::Query> Q_Inconsistencia;
    grid::GridControl* cxGrid1;
    grid::TableView* cxGrid1DBTableView1;
    report::Report Relatorio;

    void FormCreate(QObject* sender) override;
    void FormShow(QObject* sender) override;
    virtual void RelatorioBeforePrint(report::Report& sender);
    virtual void B_ImprimeClick(QObject* sender);

  private:
    void montaRelatorio();
};

extern QPointer<TF_ProcessarContabilizacaoInconsistencia> F_ProcessarContabilizacaoInconsistencia;
