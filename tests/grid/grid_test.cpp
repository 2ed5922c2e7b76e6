// The grid views over a real query: display, editors writing into the buffer, grouping with
// summaries, callbacks, keyboard navigation, suspended updates, bands and the library calls.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "grid/grid_delegate.h"
#include "grid/grid_library.h"
#include "grid_fixture.h"

using namespace grid;
using dataaccess::DatasetState;
using dataaccess::DataType;
using dataaccess::Value;
using gridtest::GridFixture;

namespace {

QString shown(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

} // namespace

// The automatic column width as a pure computation: proportional shares, floors kept, the
// rounding to the last flexible column, hidden columns left out.
TEST(ColumnWidths, ShareTheViewAboveEachFloor) {
    // Floors are the least each column may get, shared the expected result. In the fourth case 39
    // of 639 would give the first column about 12 of 200 pixels, under its floor, so it is fixed
    // at 39 and the other two split the remaining 161 into 80 and 81. In the last, the first
    // column takes its floor of 40 and the odd pixel of the remaining 201 goes to the last
    // flexible column. Floors win over the view: 60 and 70 stand although only 100 is available.
    struct Case {
        const char* name;
        std::vector<int> widths, floors;
        int available;
        std::vector<int> shared;
    } cases[] = {
        {"proportional, exact", {100, 100, 200}, {10, 10, 10}, 800, {200, 200, 400}},
        {"rounding to the last", {100, 100, 100}, {10, 10, 10}, 301, {100, 100, 101}},
        {"hidden stays 0", {100, 0, 100}, {10, 0, 10}, 400, {200, 0, 200}},
        {"a floor above the share", {39, 300, 300}, {39, 12, 12}, 200, {39, 80, 81}},
        {"floors over the view", {50, 50}, {60, 70}, 100, {60, 70}},
        {"rounding kept off a column at its floor", {10, 100, 100}, {40, 12, 12}, 241, {40, 100, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid::distributeWidths(c.widths, c.floors, c.available), c.shared);
    }
    // 30 is raised to its floor of 40, 90 is already above, and the hidden column stays 0 in spite
    // of its floor of 12.
    EXPECT_EQ(grid::atLeastFloors({30, 0, 90}, {40, 12, 12}), (std::vector<int>{40, 0, 90}));
}

TEST_F(GridFixture, ShowsTheRowsInTheirFormats) {
    GridModel* m = view->gridModel();
    ASSERT_EQ(m->rowCount(), 5);
    EXPECT_EQ(view->datasetModel()->rowCount(), 5);
    EXPECT_EQ(shown(indexOf(0, descricao)), "Queijo Minas");
    EXPECT_EQ(shown(indexOf(0, valor)), "1.234,50");
    EXPECT_EQ(shown(indexOf(3, qtd)), "12");
    EXPECT_EQ(shown(indexOf(4, data)), "29/02/2024");
    EXPECT_EQ(shown(indexOf(1, descricao)), "Requeijão Cremoso");
    EXPECT_EQ(shown(indexOf(2, data)), "");
    EXPECT_EQ(indexOf(0, valor).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);

    // Hidden columns are left out of the shown ones; order is the creation order.
    std::vector<std::string> captions;
    for (GridColumn* c : view->visibleColumns()) captions.push_back(c->caption.toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"...", "Código", "Descrição", "Qtd", "Valor", "Data",
                                                  "Previsão", "Obs", "ST"}));
    EXPECT_TRUE(view->isColumnHidden(m->columnOf(familia)));
    EXPECT_EQ(view->findChild<TableView*>("grdProdutos"),
              nullptr); // the view is the control's child, found from it
    EXPECT_EQ(control->findChild<TableView*>("grdProdutos"), view);
    EXPECT_EQ(view->findChild<GridColumn*>("grdProdutosVALOR"), valor);

    // A blank text wider than its cell paints as blank, not as an elision mark.
    query->setValueAt(0, query->fieldByName("OBS").index(), dataaccess::Value(std::string(80, ' ')));
    // Eighty blanks cannot fit in 30 pixels, so the text would call for eliding. Events are
    // processed before the cell's rectangle is read, so that a pending layout is done.
    obs->setWidth(30);
    QCoreApplication::processEvents();
    // Trimmed by a few pixels so that grid lines and the cell's edge do not count as ink.
    const QRect r = view->visualRect(indexOf(0, obs)).adjusted(2, 2, -3, -3);
    const QImage img = view->viewport()->grab(r).toImage();
    int inked = 0; // pixels unlike the background at the start of their line (the style may shade by line)
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) inked += img.pixel(x, y) != img.pixel(0, y);
    EXPECT_EQ(inked, 0);
}

TEST_F(GridFixture, CheckBoxClickWritesTickedAndUntickedValuesAtOnce) {
    QModelIndex idx = indexOf(1, sel);
    QRect r = view->visualRect(idx);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(cell(1, "SEL").asFloat(), 1);
    EXPECT_EQ(query->state(), DatasetState::Browse); // posted
    EXPECT_EQ(query->recNo(), 1);
    // Posting ends in the query's cache, not in the table, so the change still counts as pending.
    EXPECT_TRUE(query->updatesPending());

    // Space on the focused check cell toggles back; text values ("1"/"0") work the same way.
    view->setCurrentIndex(idx);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(cell(1, "SEL").asFloat(), 0);
    // The field is numeric while the ticked value is now text, so the column has to match 1 with
    // "1"; record 2 starts with SEL 1.
    sel->checkBox.checked = Value("1");
    sel->checkBox.unchecked = Value("0");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf(2, sel)).center());
    EXPECT_EQ(cell(2, "SEL").asFloat(), 0); // 1 read as ticked, so unticked

    // A read-only column, or a view that refuses editing, leaves the value alone.
    view->options.editing = false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf(3, sel)).center());
    EXPECT_EQ(cell(3, "SEL").asFloat(), 0);
}

TEST_F(GridFixture, DateEditorWritesTheFieldsTypeAndRefusesImpossibleDates) {
    struct Case {
        GridColumn* column;
        const char* field;
    };
    // The same dates are typed over a varchar field and a true date field. Both must refuse 31
    // February, and each must store the accepted date in its own type.
    for (Case c : {Case{previsao, "PREVISAO"}, Case{data, "DATA"}}) {
        SCOPED_TRACE(c.field);
        QModelIndex idx = indexOf(3, c.column);
        view->setCurrentIndex(idx);
        view->edit(idx);
        auto* editor = qobject_cast<DateEditor*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // A copy, because cell() returns a reference and could show the new value on both sides of
        // the comparison.
        Value before = cell(3, c.field);
        editor->selectAll();
        QTest::keyClicks(editor, "31/02/2024");
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(view->isEditing()); // refused: still editing
        EXPECT_EQ(cell(3, c.field), before);

        editor->selectAll();
        QTest::keyClicks(editor, "15/03/2024");
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(view->isEditing());
        // Of the two date columns the fixture sets immediate posting for previsao alone, so the
        // record is posted here before its value is read.
        query->post();
        const Value& v = cell(3, c.field);
        if (c.column == previsao) {
            ASSERT_EQ(v.type(), DataType::String);
            EXPECT_EQ(v.asString(), "15/03/2024");
        } else {
            ASSERT_EQ(v.type(), DataType::DateTime);
            EXPECT_EQ(v.asDateTime(), dataaccess::DateTime::fromYmdHms(2024, 3, 15));
        }
        EXPECT_EQ(shown(idx), "15/03/2024");
    }
}

TEST_F(GridFixture, CurrencyAndMemoEditorsWriteIntoTheBuffer) {
    // With immediate posting a committed cell leaves the query in Browse, which the state check
    // after the accepted 12.346 relies on.
    view->options.immediatePost = true;
    QModelIndex idx = indexOf(0, qtd);
    view->setCurrentIndex(idx);
    view->edit(idx);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // No decimals in this column: the comma is refused, the editor stays open with it, unchanged.
    QTest::keyClicks(editor, "1234,6");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), "1234,6");
    // The refused text did not reach the query, which was not even put into edit state.
    EXPECT_EQ(query->state(), DatasetState::Browse);
    editor->selectAll();
    QTest::keyClicks(editor, "12.346"); // the thousands' dot
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(cell(0, "QTD").asFloat(), 12346);
    EXPECT_EQ(query->state(), DatasetState::Browse);
    EXPECT_EQ(shown(idx), "12.346");

    QModelIndex note = indexOf(0, obs);
    view->setCurrentIndex(note);
    view->edit(note);
    auto* memo = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(memo, nullptr);
    EXPECT_GT(memo->height(), view->visualRect(note).height()); // drops down below the cell
    memo->clear();
    QTest::keyClicks(memo, "linha 1");
    // Plain Return is a line break inside the memo; Ctrl+Return commits, so the stored text holds
    // both lines joined by a newline.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "linha 2");
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(cell(0, "OBS").asString(), "linha 1\nlinha 2");
}

TEST_F(GridFixture, GroupsByOneAndTwoColumnsWithFootersUnderTheirColumns) {
    view->addGroupSummary(qtd, SummaryKind::Sum, ",0.00");
    // Tied to familia, so this sum is shown in family footers and stays blank in those of grupo.
    view->addGroupSummary(valor, SummaryKind::Sum, {}, familia);
    view->addFooterSummary(valor, SummaryKind::Sum, ",0.00");
    view->addFooterSummary(codigo, SummaryKind::Count, "Total:,0");
    view->setFooterVisible(true);
    view->setGroupFooterMode(GroupFooterMode::Always);

    struct Case {
        std::vector<GridColumn*> grouping;
        std::vector<std::string> groups;
    };
    const std::vector<Case> cases = {
        {{familia}, {"Família : Embutidos", "Família : Laticínios"}},
        {{familia, grupo},
         {"Família : Embutidos", "Grupo : Curados", "Grupo : Frescais", "Família : Laticínios",
          "Grupo : Cremes", "Grupo : Queijos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups.size());
        // Undoes the grouping of the previous case before the columns are numbered afresh, the
        // position in the list becoming the group level.
        view->clearGrouping();
        for (std::size_t i = 0; i < c.grouping.size(); ++i) c.grouping[i]->setGroupIndex(static_cast<int>(i));
        view->fullExpand();
        EXPECT_EQ(groupTexts(), c.groups);

        // The footer of each family group: its rows' sums, each under its own column.
        GridModel* m = view->gridModel();
        // The Always mode places a footer right after its group, so child 0 is Embutidos and child
        // 1 its footer.
        const GridModel::Node* fam = m->root().children.at(0);
        ASSERT_EQ(fam->kind, GridModel::NodeKind::Group);
        const GridModel::Node* footer = m->root().children.at(1);
        ASSERT_EQ(footer->kind, GridModel::NodeKind::GroupFooter);
        // Linguiça 12 and Salame 3 make 15,00; their values 15.00 and 99.99 make 114,99.
        EXPECT_EQ(m->indexOf(footer, m->columnOf(qtd)).data().toString(), "15,00");
        EXPECT_EQ(m->indexOf(footer, m->columnOf(valor)).data().toString(), "114,99");
        EXPECT_EQ(m->indexOf(footer, m->columnOf(descricao)).data().toString(), "");
        if (c.grouping.size() == 2) {
            // Level-two groups carry only the summaries not tied to the family column.
            const GridModel::Node* curados = fam->children.at(0);
            const GridModel::Node* curadosFooter = fam->children.at(1);
            EXPECT_EQ(curados->text, "Grupo : Curados");
            EXPECT_EQ(m->indexOf(curadosFooter, m->columnOf(qtd)).data().toString(), "3,00");
            EXPECT_EQ(m->indexOf(curadosFooter, m->columnOf(valor)).data().toString(), "");
        }
        // The view's footer covers all five rows and must be the same under both groupings:
        // 1234.50 + 20.25 + 3.50 + 15.00 + 99.99 = 1373.24.
        EXPECT_EQ(view->footerText(valor), "1.373,24");
        EXPECT_EQ(view->footerText(codigo), "Total:5");
        EXPECT_TRUE(control->findChild<FooterBar*>()->isVisible());
        // Grouped columns leave the row area.
        EXPECT_TRUE(view->isColumnHidden(m->columnOf(familia)));
    }

    // Footers follow an edit: ticking changes nothing, a quantity changes the sums.
    query->moveTo(4);
    query->edit();
    // Record 4 is the Salame; its quantity goes from 3 to 4, so the Embutidos footer goes from 15
    // to 16.
    query->fieldByName("QTD").setAsFloat(4);
    query->post();
    EXPECT_EQ(view->gridModel()
                  ->indexOf(view->gridModel()->root().children.at(1), view->gridModel()->columnOf(qtd))
                  .data()
                  .toString(),
              "16,00");

    // Footers only while expanded: the footer is the last row of the group.
    view->setGroupFooterMode(GroupFooterMode::WhenExpanded);
    const GridModel::Node* fam = view->gridModel()->root().children.at(0);
    EXPECT_EQ(fam->children.back()->kind, GridModel::NodeKind::GroupFooter);
    EXPECT_EQ(view->gridModel()->root().children.size(), 2u);
}

TEST_F(GridFixture, ExpandsAndCollapsesEveryLevel) {
    familia->setGroupIndex(0);
    grupo->setGroupIndex(1);
    // Two families and four sub-groups. In order: Embutidos, Curados, Frescais, Laticínios,
    // Cremes, Queijos, so Laticínios is at index 3.
    ASSERT_EQ(view->groupRows().size(), 6u);
    view->fullExpand();
    for (const QModelIndex& g : view->groupRows()) EXPECT_TRUE(view->isExpanded(g)) << shown(g).toStdString();
    view->fullCollapse();
    for (const QModelIndex& g : view->groupRows())
        EXPECT_FALSE(view->isExpanded(g)) << shown(g).toStdString();

    // A reload restores the open groups when asked to, and starts collapsed otherwise.
    view->expand(view->groupRows().at(3)); // Laticínios
    // The true pass has to come first: it needs the group opened above and leaves it open, which
    // gives the false pass something to lose. The other way round the first reload would collapse
    // it and nothing would be left to restore.
    for (bool restore : {true, false}) {
        SCOPED_TRACE(restore);
        view->options.restoreExpansionOnReload = restore;
        query->close();
        query->open();
        // Fetched again after the reload, because a plain QModelIndex does not outlive a model
        // reset.
        std::vector<QModelIndex> groups = view->groupRows();
        ASSERT_EQ(groups.size(), 6u);
        EXPECT_EQ(view->isExpanded(groups.at(3)), restore);
        EXPECT_FALSE(view->isExpanded(groups.at(0)));
    }
}

TEST_F(GridFixture, CallbacksReachCustomDrawHintsDisplayTextAndButtons) {
    view->styles.oddColor = QColor("#F4F4F4");
    view->applyStyles();
    std::set<int> drawnRecords;
    view->onCustomDrawCell = [&](CustomDrawCell& cd) {
        if (cd.column == valor) {
            drawnRecords.insert(cd.record);
            // The background arrives with the row's stripe colour already set, so the callback can
            // tell odd rows from even ones and tint each kind differently.
            cd.background = cd.background == QColor("#F4F4F4") ? QColor("#FEE789") : QColor("#FFF4CC");
            cd.textColor = Qt::black;
        }
    };
    obs->onGetDisplayText = [](GridColumn&, int, QString& text) {
        if (!text.trimmed().isEmpty()) text = "*";
    };
    valor->onGetCellHint = [](GridColumn&, int, const Value& v, CellHint& hint) {
        if (!v.isNull() && v.asFloat() > 100) hint.text = "Valor alto";
    };
    std::vector<int> clicks;
    linha->setVisible(true);
    linha->editor = EditorKind::ButtonEdit;
    linha->buttonEdit.readOnlyText = true;
    linha->buttonEdit.buttons.at(0).hint = "Visualizar";
    linha->onButtonClick = [&](GridColumn&, int record, int button) {
        // Record and button are packed in one number: button 0 of record 2 becomes 20.
        clicks.push_back(record * 10 + button);
    };

    // Grabbing paints the viewport at once, which is what runs the drawing callback for the five
    // rows.
    QImage shot = view->viewport()->grab().toImage();
    EXPECT_EQ(drawnRecords, (std::set<int>{0, 1, 2, 3, 4}));
    QRect even = view->visualRect(indexOf(2, valor)),
          odd = view->visualRect(indexOf(3, valor)); // not selected
    // Two pixels inside the left edge, where the right-aligned figures leave the bare background.
    // Record 2 is an even row and 3 an odd one, counting from 0.
    EXPECT_EQ(QColor(shot.pixel(even.left() + 2, even.center().y())), QColor("#FFF4CC"));
    EXPECT_EQ(QColor(shot.pixel(odd.left() + 2, odd.center().y())), QColor("#FEE789"));

    EXPECT_EQ(shown(indexOf(0, obs)), "   "); // only spaces: unchanged
    EXPECT_EQ(shown(indexOf(1, obs)), "*");   // "urgente"
    EXPECT_EQ(indexOf(0, valor).data(Qt::ToolTipRole).toString(), "Valor alto");
    // 20.25 is below the limit of 100, so no hint text is set and the role gives an invalid value.
    EXPECT_FALSE(indexOf(1, valor).data(Qt::ToolTipRole).isValid());
    view->options.cellHints = false;
    EXPECT_FALSE(indexOf(0, valor).data(Qt::ToolTipRole).isValid());

    QRect cellRect = view->visualRect(indexOf(2, linha));
    QRect button = GridDelegate::buttonRect(cellRect, *linha, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      cellRect.topLeft() + QPoint(3, 3)); // text: no click
    EXPECT_EQ(clicks, (std::vector<int>{20}));
    EXPECT_EQ(query->recNo(), 2);
}

TEST_F(GridFixture, TabAndEnterMoveBetweenCellsAndRowsAndTheQueryFollows) {
    view->setFocus();
    view->setCurrentIndex(indexOf(0, sel));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->focusedColumn(), codigo);
    // Tab past the last shown column goes on to the first column of the next record, and Backtab
    // takes the same way back; the query's record follows in both directions.
    view->setCurrentIndex(indexOf(0, status)); // last shown column
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(view->focusedColumn(), sel);
    EXPECT_EQ(view->focusedRecord(), 1);
    EXPECT_EQ(query->recNo(), 1);
    QTest::keyClick(view, Qt::Key_Backtab);
    EXPECT_EQ(view->focusedColumn(), status);
    EXPECT_EQ(query->recNo(), 0);

    // With this option Enter walks like Tab, for the main key and the keypad one alike, including
    // the step from status to the next record.
    view->options.enterMovesToNextCell = true;
    view->setCurrentIndex(indexOf(2, obs));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->focusedColumn(), status);
    QTest::keyClick(view, Qt::Key_Enter);
    EXPECT_EQ(view->focusedColumn(), sel);
    EXPECT_EQ(query->recNo(), 3);

    // Enter in an editor posts the cell and moves on.
    view->setCurrentIndex(indexOf(3, qtd));
    view->edit(indexOf(3, qtd));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "8");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(view->focusedColumn(), valor);
    EXPECT_EQ(cell(3, "QTD").asFloat(), 8);

    // Moving the query moves the focused row; moving in the grid moves the query.
    query->moveTo(4);
    EXPECT_EQ(view->focusedRecord(), 4);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(query->recNo(), 3);
}

// A buyer clicks a quantity of the selected row and types at once, before the double-click interval
// ends: the figure goes into that cell, whole, and no other row changes.
TEST_F(GridFixture, TypingRightAfterAClickOnTheSelectedRowEditsTheClickedCell) {
    view->setFocus();
    // Makes record 3 the current one first, so that the click below falls on a row already
    // selected.
    view->setCurrentIndex(indexOf(3, codigo));
    const double antes[] = {cell(0, "QTD").asFloat(), cell(1, "QTD").asFloat(), cell(2, "QTD").asFloat()};
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(indexOf(3, qtd)).center());
    // The focus widget is looked up for each key: the first digit may still go to the view and
    // open the editor, which then has to receive the rest.
    for (char ch : std::string("125"))
        QTest::keyClick(QApplication::focusWidget(), ch); // as the keyboard sends
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(view->focusedRecord(), 3);
    EXPECT_DOUBLE_EQ(cell(3, "QTD").asFloat(), 125);
    for (int r = 0; r < 3; ++r) EXPECT_DOUBLE_EQ(cell(r, "QTD").asFloat(), antes[r]) << r;

    // A digit on a cell that cannot be edited moves nowhere.
    view->setCurrentIndex(indexOf(1, codigo));
    QTest::keyClicks(view, "3");
    EXPECT_EQ(view->focusedRecord(), 1);
}

TEST_F(GridFixture, SuspendedUpdatesRefreshOnceAndKeepTheOpenGroups) {
    familia->setGroupIndex(0);
    grupo->setGroupIndex(1);
    view->fullExpand();
    struct Case {
        const char* how;
        std::function<void()> suspend, resume;
        int resets; // values written with the query's controls disabled refresh the rows in place
    };
    // endUpdate() is expected to reset the model once, while enableControls() must manage with
    // dataChanged alone.
    const std::vector<Case> cases = {
        {"view", [&] { view->beginUpdate(); }, [&] { view->endUpdate(); }, 1},
        {"query", [&] { query->disableControls(); }, [&] { query->enableControls(); }, 0},
    };
    // Needed for the view case, where the reset would otherwise close the groups opened above.
    view->options.restoreExpansionOnReload = true;
    int tick = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QSignalSpy resets(view->gridModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(view->gridModel(), &QAbstractItemModel::dataChanged);
        c.suspend();
        // Five posts run through while updates are suspended. The loop ends past the last record,
        // which leaves record 4 current for the focus check below.
        for (query->first(); !query->eof(); query->next()) {
            query->edit();
            query->fieldByName("SEL").setAsFloat(tick);
            query->post();
        }
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changes.count(), 0);
        c.resume();
        EXPECT_EQ(resets.count(), c.resets);
        if (c.resets == 0) {
            EXPECT_GE(changes.count(), 1);
        }
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(indexOf(r, sel).data(GridModel::ValueRole).value<Value>().asFloat(), tick);
        for (const QModelIndex& g : view->groupRows()) EXPECT_TRUE(view->isExpanded(g));
        EXPECT_EQ(view->focusedRecord(), 4); // the last record is current
        // The second case writes 0 over the 1 of the first, so its values really change.
        tick = 0;
    }
}

TEST_F(GridFixture, BandsOrderColumnsFixedLeftAndRight) {
    auto* grid2 = new GridControl(control.get());
    auto* banded = grid2->createView<BandedTableView>("grdPrincipal");
    banded->setQuery(query.get());
    new QAbstractItemModelTester(banded->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 banded);
    // The bands are created in the order right, middle, left, so the expected column order can
    // come from the fixed sides alone and not from creation.
    GridBand* right = banded->createBand("bSolic", "Solicitação", 200);
    right->setFixed(GridBand::Fixed::Right);
    GridBand* info = banded->createBand("bInfo", "Info", 150);
    GridBand* left = banded->createBand("bProduto", "Produto", 300);
    left->setFixed(GridBand::Fixed::Left);
    left->headerColor = QColor("#9FCFFF");
    // The second argument is the place inside the band: Código at 0 comes before Descrição at 1
    // although created later.
    banded->createColumn("c1", "QTD", "Qtd")->setBand(right, 0);
    banded->createColumn("c2", "DESCRICAO", "Descrição")->setBand(left, 1);
    banded->createColumn("c3", "CODIGO", "Código")->setBand(left, 0);
    auto* cmp = banded->createColumn("c4", "VALOR", "CMP");
    cmp->setBand(info, 0);
    cmp->headerColor = QColor("#0078F0");
    cmp->headerTextColor = Qt::white;
    cmp->headerBold = true;
    std::vector<std::string> order;
    for (GridColumn* c : banded->visibleColumns()) order.push_back(c->caption.toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Código", "Descrição", "CMP", "Qtd"}));
    // Columns without a width share their band's width.
    EXPECT_EQ(banded->columnWidth(banded->gridModel()->columnOf(banded->column("c3"))), 150);
    EXPECT_EQ(banded->columnWidth(banded->gridModel()->columnOf(cmp)), 150);
    // The header has a band row above the captions and paints the column's header colours.
    grid2->resize(900, 300);
    grid2->show();
    auto* header = banded->gridHeader();
    EXPECT_GT(header->bandRowHeight(), 0);
    QImage shot = header->grab().toImage();
    // Sampled just inside the section and just under the band row, near the corner, to hit
    // background and not caption text. The pixel at 5, 3 below lies in the band row, over the left
    // band.
    int x = header->sectionViewportPosition(banded->gridModel()->columnOf(cmp)) + 2;
    EXPECT_EQ(QColor(shot.pixel(x, header->bandRowHeight() + 3)), QColor("#0078F0"));
    EXPECT_EQ(QColor(shot.pixel(5, 3)), QColor("#9FCFFF"));
    delete grid2;
}

// Automatic width: the shown columns fill the view exactly, however narrow their share, so nothing
// scrolls sideways.
TEST_F(GridFixture, AutomaticWidthFillsTheViewWithoutScrolling) {
    view->options.columnAutoWidth = true;
    descricao->setWidth(2000); // the others' shares fall under the header's minimum section size
    for (int width : {1000, 520, 420}) {
        control->resize(width, 400);
        QCoreApplication::processEvents();
        // Header length equal to the viewport width means no pixel is missing or left over after
        // rounding; one too many could bring up the scroll bar.
        EXPECT_EQ(view->header()->length(), view->viewport()->width()) << width;
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << width;
        for (GridColumn* c : view->visibleColumns())
            EXPECT_GE(view->columnWidth(view->gridModel()->columnOf(c)), view->header()->minimumSectionSize())
                << width;
    }
    // Descrição keeps the largest share even at 420 pixels, the last width tried: the floors must
    // not level the columns out.
    EXPECT_GT(view->columnWidth(view->gridModel()->columnOf(descricao)),
              2 * view->columnWidth(view->gridModel()->columnOf(codigo)));
}

TEST_F(GridFixture, AQueryThatGoesFirstLeavesTheViewEmpty) {
    view->fullExpand();
    ASSERT_GT(view->gridModel()->rowCount(), 0);
    // The reverse of the usual teardown order: the query dies while the view is still bound to it,
    // and the view has to drop its pointer and rows by itself.
    query.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->query(), nullptr);
    EXPECT_EQ(view->gridModel()->rowCount(), 0);
    control->grab(); // paints without the query
    view->setQuery(nullptr);
}

TEST_F(GridFixture, TextsOfThePackGoThroughTheTextProvider) {
    view->options.groupByBox = true;
    // The option is set directly, so the box is asked to refresh itself; grouping by a column
    // further down updates its text without such a call.
    control->updateGroupByBox();
    auto* box = control->findChild<QLabel*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Clique com o botão direito"));
    // The provider gets a key and the built-in text, and hands the built-in one back for keys it
    // does not translate.
    grid::setTextProvider([](const QString& key, const QString& builtin) {
        return key == textkey::GroupByBox ? QString("Arrastre aquí") : builtin;
    });
    control->updateGroupByBox();
    EXPECT_EQ(box->text(), "Arrastre aquí");
    familia->setGroupIndex(0);
    grupo->setGroupIndex(1);
    EXPECT_EQ(box->text(), "Família > Grupo");
    // The provider is set globally, not on this grid, so it must be taken out again or later tests
    // would get its texts. The line below then gets its own default back.
    grid::setTextProvider(nullptr);
    EXPECT_EQ(grid::text(textkey::NoData, "<Sem dados para exibir>"), "<Sem dados para exibir>");

    // Nested library calls: only the last finalisation releases the pack.
    ASSERT_TRUE(libraryInitialized());
    // The library is already in use here, so this pair nests inside the outer initialisation and
    // its finalisation must leave it running.
    libraryInitialize();
    libraryFinalize();
    EXPECT_TRUE(libraryInitialized());
}

TEST_F(GridFixture, RefusesEditingDeletingAndInsertingWhenTheViewDoes) {
    view->options.deleting = false;
    view->options.inserting = false;
    view->setFocus();
    view->setCurrentIndex(indexOf(2, descricao));
    // Ctrl+Delete and Insert are the view's keys for removing and adding a record; with both
    // options off the count stays at five.
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ(query->recordCount(), 5);
    EXPECT_FALSE(view->gridModel()->flags(indexOf(2, descricao)) & Qt::ItemIsEditable); // read-only column
    EXPECT_TRUE(view->gridModel()->flags(indexOf(2, qtd)) & Qt::ItemIsEditable);
    view->options.editing = false;
    EXPECT_FALSE(view->gridModel()->flags(indexOf(2, qtd)) & Qt::ItemIsEditable);

    // Allowed, an insert inside a group takes the group's values.
    view->options.inserting = view->options.deleting = true;
    familia->setGroupIndex(0);
    view->fullExpand();
    view->setCurrentIndex(indexOf(0, qtd)); // Laticínios
    QTest::keyClick(view, Qt::Key_Insert);
    ASSERT_EQ(query->recordCount(), 6);
    EXPECT_EQ(query->fieldByName("FAMILIA").asString(), "Laticínios");
    // Cancelling drops the inserted record, back to five, so the deletion below ends at four.
    query->cancel();
    view->setCurrentIndex(indexOf(4, qtd));
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(query->recordCount(), 4);
}
