/*
 * Finds the deployment's INI file and reads the database login and the report folder from it.
 * Missing login values come back as empty strings, not as errors.
 */
#include "module/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace telok {

QString deploymentSettingsPath() {
    // A variable that is set but empty counts as unset.
    const QString env = qEnvironmentVariable("TELOK_COMPRAS_SETTINGS");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath("telok-compras.ini");
}

DeploymentSettings loadDeploymentSettings() {
    QSettings ini(deploymentSettingsPath(), QSettings::IniFormat);
    ini.beginGroup("database");
    DeploymentSettings s;
    s.serverName = ini.value("server_name").toString();
    s.userName = ini.value("user_name").toString();
    s.password = ini.value("password").toString();
    s.rolePassword = ini.value("role_password").toString();
    ini.endGroup();
    s.pastaRelatorios = ini.value("reports/pdf_folder").toString();
    // writableLocation may itself return an empty string, hence the second fallback to the
    // temporary folder.
    if (s.pastaRelatorios.isEmpty()) s.pastaRelatorios = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (s.pastaRelatorios.isEmpty()) s.pastaRelatorios = QDir::tempPath();
    return s;
}

} // namespace telok
