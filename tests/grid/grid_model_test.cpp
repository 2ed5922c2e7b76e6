// The grid model on its own, over rows held in memory: grouping, group and view summaries,
// footer placement, and how edits and row changes reach them. QAbstractItemModelTester watches
// every change.

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <memory>

#include "grid/grid_model.h"

using namespace grid;
using dataaccess::Value;

namespace {

// The member order matters: rows must exist before the model that points at it, owned before the
// columns whose initialisers call column(), and the model before its tester. Destruction runs the
// other way, so the model goes before the columns and rows it uses.
struct MemoryGrid : ::testing::Test {
    MemoryRows rows{{"CODIGO", "FAMILIA", "GRUPO", "QTD", "VALOR"}};
    std::vector<std::unique_ptr<GridColumn>> owned;
    GridColumn *codigo = column("CODIGO", "Código"), *familia = column("FAMILIA", "Família"),
               *grupo = column("GRUPO", "Grupo"), *qtd = column("QTD", "Qtd"),
               *valor = column("VALOR", "Valor");
    GridModel model{&rows};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Creates a column bound to a field, keeps it in owned and returns the raw pointer, which
    // stays valid as the vector grows because the unique_ptr moves, not the column. Its number is
    // the count so far, giving 0 to 4 in the order of the fields in rows.
    GridColumn* column(const char* field, const char* caption) {
        auto c = std::make_unique<GridColumn>(nullptr, nullptr, QString::fromLatin1(field),
                                              static_cast<int>(owned.size()));
        c->setFieldName(QString::fromLatin1(field));
        c->caption = QString::fromUtf8(caption);
        owned.push_back(std::move(c));
        return owned.back().get();
    }

    void SetUp() override {
        // Embutidos has quantities 3 and 7, Laticínios 2, 5 and 1, hence the group sums 10 and 8
        // in the first test. The one missing value is there for the average.
        rows.setRows({
            {Value(1), Value("Laticínios"), Value("Queijos"), Value(2.0), Value(10.5)},
            {Value(2), Value("Embutidos"), Value("Curados"), Value(3.0), Value(40.0)},
            {Value(3), Value("Laticínios"), Value("Cremes"), Value(5.0), Value()},
            {Value(4), Value("Embutidos"), Value("Frescais"), Value(7.0), Value(20.0)},
            {Value(5), Value("Laticínios"), Value("Queijos"), Value(1.0), Value(4.5)},
        });
        model.setColumns({codigo, familia, grupo, qtd, valor});
    }

    QString cell(const GridModel::Node* n, GridColumn* col) const {
        return model.indexOf(n, model.columnOf(col)).data().toString();
    }
    // Lists one level only: a record as its código, a group as its text, and a footer as Σ plus
    // its quantity cell. Nested groups are checked by passing the child node.
    std::vector<QString> texts(const GridModel::Node& parent) const {
        std::vector<QString> out;
        for (const GridModel::Node* n : parent.children)
            out.push_back(n->kind == GridModel::NodeKind::Data    ? cell(n, codigo)
                          : n->kind == GridModel::NodeKind::Group ? n->text
                                                                  : QStringLiteral("Σ ") + cell(n, qtd));
        return out;
    }
};

} // namespace

TEST_F(MemoryGrid, GroupsTwoLevelsWithSummariesWhereTheyBelong) {
    model.addGroupSummary(qtd, SummaryKind::Sum, ",0");
    // The last argument ties the average to groups of familia; the quantity sum above has no such
    // tie and appears at both levels.
    model.addGroupSummary(valor, SummaryKind::Average, ",0.00", familia);
    model.addFooterSummary(valor, SummaryKind::Sum, ",0.00");
    model.addFooterSummary(codigo, SummaryKind::Count, "Total:,0");
    model.setGroupFooterMode(GroupFooterMode::Always);
    familia->setGroupIndex(0);
    grupo->setGroupIndex(1);
    model.rebuild(false);

    EXPECT_EQ(texts(model.root()),
              (std::vector<QString>{"Família : Embutidos", "Σ 10", "Família : Laticínios", "Σ 8"}));
    // With footers always shown, groups and their footers alternate among the children, so index 2
    // is Laticínios and 3 its footer.
    const GridModel::Node* lat = model.root().children.at(2);
    EXPECT_EQ(texts(*lat), (std::vector<QString>{"Grupo : Cremes", "Σ 5", "Grupo : Queijos", "Σ 3"}));
    EXPECT_EQ(texts(*lat->children.at(2)), (std::vector<QString>{"1", "5"}));
    EXPECT_EQ(lat->recordCount, 3);
    // The average counts only values (the null one is left out) and only in family groups.
    EXPECT_EQ(cell(model.root().children.at(3), valor), "7,50");
    // Child 3 of Laticínios is the footer of Queijos, a grupo level, so the average tied to
    // familia leaves it blank. One level up, 10.50 and 4.50 made 7,50; dividing by all three
    // records would have given 5,00.
    EXPECT_EQ(cell(lat->children.at(3), valor), "");
    EXPECT_EQ(model.footerText(valor), "75,00");
    EXPECT_EQ(model.footerText(codigo), "Total:5");

    // Footers inside expanded groups only.
    model.setGroupFooterMode(GroupFooterMode::WhenExpanded);
    model.rebuild(false);
    // The footers have moved from beside their groups to the last place inside them, so the root
    // holds just the two groups.
    EXPECT_EQ(model.root().children.size(), 2u);
    EXPECT_EQ(texts(*model.root().children.at(1)).back(), "Σ 8");
    model.setGroupFooterMode(GroupFooterMode::Hidden);
    model.rebuild(false);
    EXPECT_EQ(texts(*model.root().children.at(0)),
              (std::vector<QString>{"Grupo : Curados", "Grupo : Frescais"}));
}

TEST_F(MemoryGrid, EditsAndRowChangesReachGroupsAndSummaries) {
    model.addGroupSummary(qtd, SummaryKind::Sum, ",0");
    model.addFooterSummary(qtd, SummaryKind::Max, ",0");
    model.setGroupFooterMode(GroupFooterMode::Always);
    familia->setGroupIndex(0);
    model.rebuild(false);

    // Through the model, as an editor writes: the buffer and the sums follow without regrouping.
    const GridModel::Node* first = model.nodeOfRecord(1);
    ASSERT_TRUE(model.flags(model.indexOf(first, model.columnOf(qtd))) & Qt::ItemIsEditable);
    ASSERT_TRUE(model.setData(model.indexOf(first, model.columnOf(qtd)), QVariant::fromValue(Value(30.0)),
                              GridModel::ValueRole));
    EXPECT_EQ(rows.value(1, 3).asFloat(), 30.0);
    // Getting the same node pointer as before the edit is the sign that the tree was not rebuilt.
    EXPECT_EQ(model.nodeOfRecord(1), first);
    EXPECT_EQ(texts(model.root()),
              (std::vector<QString>{"Família : Embutidos", "Σ 37", "Família : Laticínios", "Σ 8"}));
    EXPECT_EQ(model.footerText(qtd), "30");

    // A new group key moves the record to its group.
    rows.setValue(1, 1, Value("Laticínios"), true);
    // No rebuild() call is needed: the model follows the change in rows. Embutidos still holds
    // código 4, so Laticínios stays at index 2, and código 2 falls in by source order.
    EXPECT_EQ(texts(*model.root().children.at(2)), (std::vector<QString>{"1", "2", "3", "5"}));
    rows.appendRow({Value(6), Value("Bebidas"), Value("Sucos"), Value(4.0), Value(1.0)});
    rows.removeRow(0);
    EXPECT_EQ(texts(model.root()).front(), "Família : Bebidas");
    // Five rows, plus Bebidas, minus the first.
    EXPECT_EQ(model.recordCount(), 5);

    // Without a view every cell with a field is editable, except read-only columns.
    qtd->readOnly = true;
    EXPECT_FALSE(model.flags(model.indexOfRecord(0, model.columnOf(qtd))) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.indexOfRecord(0, model.columnOf(valor))) & Qt::ItemIsEditable);
}

TEST_F(MemoryGrid, FilterAndSortWorkWithinTheGroups) {
    model.addGroupSummary(qtd, SummaryKind::Sum, ",0");
    model.setGroupFooterMode(GroupFooterMode::Always);
    familia->setGroupIndex(0);
    model.setSort(qtd, Qt::DescendingOrder);
    model.rebuild(false);
    // Descending by quantity: 7, 3 in Embutidos and 5, 2, 1 in Laticínios. The groups themselves
    // stay in ascending order.
    EXPECT_EQ(texts(*model.root().children.at(0)), (std::vector<QString>{"4", "2"}));
    EXPECT_EQ(texts(*model.root().children.at(2)), (std::vector<QString>{"3", "1", "5"}));

    // Filtered rows leave the groups and their sums; an edit that lets a row in brings it back.
    model.setRecordFilter([this](int r) { return rows.value(r, 3).asFloat() < 6; });
    model.rebuild(false);
    EXPECT_EQ(texts(model.root()),
              (std::vector<QString>{"Família : Embutidos", "Σ 3", "Família : Laticínios", "Σ 8"}));
    EXPECT_EQ(model.shownRecordCount(), 4);
    // Código 4, with quantity 7, fails the filter: it keeps its record number in the source but
    // has no node, so callers must expect null here.
    EXPECT_EQ(model.nodeOfRecord(3), nullptr);
    // 0.5 passes the filter, and the descending sort puts it after código 2 with its 3.
    rows.setValue(3, 3, Value(0.5), true);
    EXPECT_EQ(texts(*model.root().children.at(0)), (std::vector<QString>{"2", "4"}));
    EXPECT_EQ(model.shownRecordCount(), 5);
    model.setSort(nullptr, Qt::AscendingOrder);
    model.setRecordFilter(nullptr);
    model.rebuild(false);
    EXPECT_EQ(texts(*model.root().children.at(2)), (std::vector<QString>{"1", "3", "5"}))
        << "the source's order";
}
