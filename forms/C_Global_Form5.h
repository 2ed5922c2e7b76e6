#pragma once
// The common window frame of the ERP's screens: the white toolbar strip with its bottom line. A
// screen's own controls go into Panel_Body; its toolbar buttons into ToolBar1.

#include <QDialog>
#include <QIcon>
#include <memory>

class QFrame;
class QToolButton;
namespace Ui {
class TF_Global_Form5;
}

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);
    ~TF_Global_Form5() override;

    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QWidget* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Panel_Separator_1;
    QWidget* Panel_Body;

    // A toolbar button with the common look (flat, 26 high, bold navy caption under the glyph,
    // hint shown), appended after the buttons already there.
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint,
                               const QIcon& glyph, int width = 65);

  private:
    std::unique_ptr<Ui::TF_Global_Form5> m_ui;
};
