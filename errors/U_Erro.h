#pragma once
// The application-wide error form: the database turns the raw error into the text the user reads,
// shown in a small borderless window with the raw text kept for the copy command. An error of
// online accounting shows the accounting-inconsistency report instead.

#include <QDialog>
#include <QString>
#include <deque>
#include <exception>
#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
namespace Ui {
class TF_Erro;
}

class TF_Erro : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Erro(QWidget* owner = nullptr);
    ~TF_Erro() override;

    // The raw message of the last ordinary error.
    QString sMensagemTecnica;

    QLabel* Image1;
    QLabel* Image2;
    QToolButton* SpeedButton1;
    QPlainTextEdit* Memo1;
    QMenu* PopupMenu1;
    QAction* Copiarinformaestcnicas1;
    QAction* Fechar1;

    // The exception handler: returns once the user has closed the window that it showed. An error
    // raised while the window is open waits its turn and is shown, complete, once the user closes
    // the one before it.
    virtual void Translate(QObject* sender, const std::exception& e);
    virtual void SpeedButton1Click(QObject* sender);
    virtual void Copiarinformaestcnicas1Click(QObject* sender);

    // The message text of an exception, as the handler reads it.
    static QString messageOf(const std::exception& e);
    // The user's text of a database message, as the database writes it (the message itself when
    // the database cannot be asked).
    // The user's text of an error.
    static QString traduz(const std::exception& e);
    // The raw text the translation reads: a server error's message with the fields it named.
    static QString textoParaTraducao(const std::exception& e);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Mensagem {
        QString tecnica, exibida;
    };
    void caminhoContabil();
    std::unique_ptr<Ui::TF_Erro> m_ui;
    std::deque<Mensagem> m_pendentes;
    bool m_exibindo = false;
};

extern TF_Erro* F_Erro;
