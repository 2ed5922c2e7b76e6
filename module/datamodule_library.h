#pragma once
// The data module shared by every screen of the module: the database component through which all
// queries reach the server (alias "Data_Base"), the language dispatcher and the grid localizer.

#include <QObject>
#include <memory>

#include "dataaccess/database.h"

namespace i18n {
class LanguageDispatcher;
class Localizer;
} // namespace i18n

class TDataModule_Library : public QObject {
  public:
    explicit TDataModule_Library(QObject* owner);
    ~TDataModule_Library() override;

    i18n::LanguageDispatcher* siLangDispatcher_Main;
    dataaccess::Database* Database1;
    i18n::Localizer* cxLocalizer;

    // Sets the current company of the database session.
    void SetEmpresa(double codigo_empresa);

    virtual void DataModuleCreate(QObject* sender);
    virtual void Database1AfterConnect(QObject* sender);

  private:
    std::unique_ptr<i18n::LanguageDispatcher> m_dispatcher;
    std::unique_ptr<dataaccess::Database> m_database;
    std::unique_ptr<i18n::Localizer> m_localizer;
};

extern TDataModule_Library* DataModule_Library;
