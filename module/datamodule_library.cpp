/*
 * Sets up the module's database component, language dispatcher and grid localizer, and prepares
 * each server session. The constructor stores the connection parameters and the after-connect hook
 * before anything can connect; the hook then enables the role, sets the NLS parameters and selects
 * the company. The unique_ptr members own the three components, while the public raw pointers are
 * aliases valid only as long as the module lives.
 */
#include "module/datamodule_library.h"

#include <QCoreApplication>

#include "dataaccess/query.h"
#include "dbhelpers/settings.h"
#include "grid/grid_library.h"
#include "i18n/language_dispatcher.h"
#include "i18n/localizer.h"

TDataModule_Library* DataModule_Library = nullptr;

namespace {

// The driver's parameter list as the module stores it; deployment values come from the settings.
std::vector<std::string> storedParams() {
    const telok::DeploymentSettings s = telok::loadDeploymentSettings();
    return {
        "SERVER NAME=" + s.serverName.toStdString(),
        "NET PROTOCOL=TNS",
        "OPEN MODE=READ/WRITE",
        "SCHEMA CACHE SIZE=8",
        "LANGDRIVER=BLLT1PT0",
        "SQLQRYMODE=SERVER",
        "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
        "SCHEMA CACHE TIME=-1",
        "MAX ROWS=-1",
        "BATCH COUNT=200",
        "ENABLE SCHEMA CACHE=FALSE",
        "SCHEMA CACHE DIR=",
        "ENABLE BCD=FALSE",
        "ENABLE INTEGERS=FALSE",
        "LIST SYNONYMS=NONE",
        "ROWSET SIZE=20",
        "BLOBS TO CACHE=6144",
        "BLOB SIZE=8192",
        "USER NAME=" + s.userName.toStdString(),
        "PASSWORD=" + s.password.toStdString(),
        "DEFAULT COMPANY=1",
    };
}

} // namespace

TDataModule_Library::TDataModule_Library(QObject* owner)
    : QObject(owner), m_dispatcher(std::make_unique<i18n::LanguageDispatcher>()),
      m_database(std::make_unique<dataaccess::Database>("Data_Base")),
      m_localizer(std::make_unique<i18n::Localizer>()) {
    setObjectName("DataModule_Library");
    siLangDispatcher_Main = m_dispatcher.get();
    Database1 = m_database.get();
    cxLocalizer = m_localizer.get();
    Database1->setParams(storedParams());
    Database1->afterConnect = [this](dataaccess::Database&) { Database1AfterConnect(nullptr); };
    // A virtual call made from a constructor runs this class's version, even if a derived class
    // overrides it.
    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library() {
    // The provider holds a raw pointer to the localizer, which is destroyed with the members after
    // this body, so it must be removed first.
    grid::setTextProvider({});
    // Dropping the component leaves an adopted host connection open.
    Database1->setHandle(0);
    Database1->close();
}

// Changes the session only, not the stored DEFAULT COMPANY, so the after-connect hook goes back to
// the stored value when it next runs.
void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    dataaccess::Query q("Data_Base");
    q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
    q.paramByName("empresa").setAsFloat(codigo_empresa);
    q.execSQL();
}

void TDataModule_Library::DataModuleCreate(QObject*) {
    i18n::Localizer* localizer = cxLocalizer;
    if (i18n::loadGridLocalizer(*localizer, QCoreApplication::applicationDirPath()))
        grid::setTextProvider([localizer](const QString& key, const QString& builtin) {
            return localizer->text(key, builtin);
        });
}

// The role comes first so that the later calls run with its privileges. An exception in one step
// leaves the following ones undone.
void TDataModule_Library::Database1AfterConnect(QObject*) {
    dataaccess::Query q("Data_Base");
    // The role's password is a deployment setting and travels only as a bound parameter.
    q.setSqlText("SET ROLE TELOK_USER IDENTIFIED BY :SENHA");
    q.paramByName("SENHA").setAsString(telok::loadDeploymentSettings().rolePassword.toStdString());
    q.execSQL();
    q.setSqlText("BEGIN TELOK.SET_NLS_PARAMETERS; END;");
    q.execSQL();
    q.setSqlText("BEGIN TELOK.PKG_TELOK.SET_EMPRESA(:empresa); END;");
    auto empresa = dataaccess::parseFloat(Database1->paramValue("DEFAULT COMPANY"));
    // Company 1 is the fallback when the parameter does not parse as a number; "7" selects company
    // 7.
    q.paramByName("empresa").setAsFloat(empresa ? *empresa : 1);
    q.execSQL();
}
