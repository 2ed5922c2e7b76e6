/*
 * Gives grid tests a TableView bound to a live query over five product rows, with columns covering
 * the check box, currency, date, memo and image editors. SetUp builds from the bottom up: table,
 * connection, query, control, view, columns, and finally a shown window; TearDown releases the
 * control, query and connection in the opposite order. Tests change data through the view or the
 * query and then compare both sides: cell() reads the query's buffer, indexOf() finds the same
 * record in the view's model. Records are numbered from 0 in CODIGO order, so record 3 is product
 * 4.
 */
#pragma once
// A small product table on a fresh database, a query over it with cached updates, and a grid
// control showing it.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "dataaccess/query.h"
#include "grid/grid_view.h"
#include "support/adopted_connection.h"
#include "support/pg_fixture.h"

namespace gridtest {

class GridFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests count on these figures: the quantities add up to 37 and the values to 1373.24.
        // The gaps are used as well, such as an OBS of three blanks in the first row and the
        // missing DATA in the third.
        db.exec(R"(
CREATE TABLE telok.t_prod(codigo numeric PRIMARY KEY, descricao varchar(40), familia varchar(30),
  grupo varchar(30), linha varchar(30), qtd numeric, valor numeric, data date, previsao varchar(12),
  obs varchar(200), sel numeric, status numeric);
INSERT INTO telok.t_prod VALUES
 (1, 'Queijo Minas', 'Laticínios', 'Queijos', 'Frios', 10, 1234.5, '2024-03-05', '15/03/2024', '   ', 0, 0),
 (2, 'Requeijão Cremoso', 'Laticínios', 'Cremes', 'Frios', 5, 20.25, '2024-03-06', NULL, 'urgente', 0, 1),
 (3, 'Iogurte Natural', 'Laticínios', 'Cremes', 'Frios', 7, 3.5, NULL, NULL, NULL, 1, 2),
 (4, 'Linguiça Toscana', 'Embutidos', 'Frescais', 'Carnes', 12, 15, '2024-01-31', NULL, NULL, 0, NULL),
 (5, 'Salame Italiano', 'Embutidos', 'Curados', 'Carnes', 3, 99.99, '2024-02-29', NULL, NULL, 0, 0))");
        adopted.emplace(db.connInfo());
        query = std::make_unique<dataaccess::Query>();
        query->setSqlText(
            "SELECT CODIGO, DESCRICAO, FAMILIA, GRUPO, LINHA, QTD, VALOR, DATA, PREVISAO, OBS, SEL, STATUS "
            "FROM TELOK.T_PROD ORDER BY CODIGO");
        query->cachedUpdates = true;
        query->open();

        control = std::make_unique<grid::GridControl>();
        control->setObjectName("cxGrid1");
        control->resize(1000, 500);
        view = control->createView<grid::TableView>("grdProdutos");
        view->setQuery(query.get());
        // Every change the tests make to the grid passes Qt's checks of a model's contract.
        new QAbstractItemModelTester(view->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     view);
        // Creation order is the starting display order: SEL comes first and STATUS last, which the
        // Tab test relies on.
        sel = view->createColumn("grdProdutosSEL", "SEL", "...");
        sel->editor = grid::EditorKind::CheckBox;
        codigo = view->createColumn("grdProdutosCODIGO", "CODIGO", "Código");
        descricao = view->createColumn("grdProdutosDESCRICAO", "DESCRICAO", "Descrição");
        familia = view->createColumn("grdProdutosFAMILIA", "FAMILIA", "Família");
        grupo = view->createColumn("grdProdutosGRUPO", "GRUPO", "Grupo");
        linha = view->createColumn("grdProdutosLINHA", "LINHA", "Linha");
        qtd = view->createColumn("grdProdutosQTD", "QTD", "Qtd");
        qtd->displayFormat = ",0";
        qtd->editor = grid::EditorKind::Currency;
        qtd->currency.decimals = 0;
        valor = view->createColumn("grdProdutosVALOR", "VALOR", "Valor");
        valor->displayFormat = ",0.00";
        data = view->createColumn("grdProdutosDATA", "DATA", "Data");
        data->displayFormat = "DD/MM/YYYY";
        data->editor = grid::EditorKind::Date;
        // A varchar field under a date editor, next to DATA as a true date field, so both kinds of
        // storage are covered.
        previsao = view->createColumn("grdProdutosPREVISAO", "PREVISAO", "Previsão");
        previsao->editor = grid::EditorKind::Date;
        previsao->date.immediatePost = true;
        obs = view->createColumn("grdProdutosOBS", "OBS", "Obs");
        obs->editor = grid::EditorKind::Memo;
        status = view->createColumn("grdProdutosSTATUS", "STATUS", "ST");
        status->editor = grid::EditorKind::ImageList;
        for (GridColumnPtr c : {familia, grupo, linha}) {
            c->setVisible(false);
            c->readOnly = true;
        }
        codigo->readOnly = descricao->readOnly = true;
        control->show();
        // Clicks, visualRect and grabs need a laid-out window. A fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
    }

    void TearDown() override {
        // The view is bound to the raw query pointer, so the control goes before the query, and
        // the query before its connection. A test may have reset the query already; resetting an
        // empty pointer does nothing.
        control.reset();
        query.reset();
        adopted.reset();
    }

    using GridColumnPtr = grid::GridColumn*;
    const dataaccess::Value& cell(int record, const char* field) {
        return query->valueAt(record, query->fieldByName(field).index());
    }
    QModelIndex indexOf(int record, grid::GridColumn* col) {
        return view->gridModel()->indexOfRecord(record, view->gridModel()->columnOf(col));
    }
    // Group rows of the view, expanded or not, as their texts.
    std::vector<std::string> groupTexts() {
        std::vector<std::string> out;
        for (const QModelIndex& g : view->groupRows()) out.push_back(g.data().toString().toStdString());
        return out;
    }

    testsupport::TestDatabase db;
    std::optional<testsupport::AdoptedConnection> adopted;
    std::unique_ptr<dataaccess::Query> query;
    std::unique_ptr<grid::GridControl> control;
    // Not owned here: the view and its columns belong to the control's object tree and dangle once
    // control is reset.
    grid::TableView* view = nullptr;
    GridColumnPtr sel, codigo, descricao, familia, grupo, linha, qtd, valor, data, previsao, obs, status;
};

} // namespace gridtest
