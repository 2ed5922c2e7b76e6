#include "dbhelpers/settings.h"

#include "dbhelpers/ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace telok {

QString deploymentSettingsPath() {
    const QString env = qEnvironmentVariable("TELOK_COMPRAS_SETTINGS");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath("telok-compras.ini");
}

DeploymentSettings loadDeploymentSettings() {
    const std::map<std::string, std::string> ini = readIniFile(deploymentSettingsPath().toStdString());
    auto value = [&](const char* key) {
        auto it = ini.find(key);
        return it == ini.end() ? QString() : QString::fromStdString(it->second);
    };
    DeploymentSettings s;
    s.serverName = value("database/server_name");
    s.userName = value("database/user_name");
    s.password = value("database/password");
    s.rolePassword = value("database/role_password");
    s.pastaRelatorios = value("reports/pdf_folder");
    if (s.pastaRelatorios.isEmpty())
        s.pastaRelatorios = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (s.pastaRelatorios.isEmpty()) s.pastaRelatorios = QDir::tempPath();
    return s;
}

} // namespace telok
