/*
 * Locates the INI file, reads it into a map and copies the known keys into a settings structure.
 * Credentials pass through unchecked, the report folder falls back to other places, and only the
 * search timeout is validated.
 */
#include "dbhelpers/settings.h"

#include "dbhelpers/ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace telok {

QString deploymentSettingsPath() {
    const QString env = qEnvironmentVariable("TELOK_COMPRAS_SETTINGS");
    // A variable set to an empty text counts as not set.
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath("telok-compras.ini");
}

DeploymentSettings loadDeploymentSettings() {
    const std::map<std::string, std::string> ini = readIniFile(deploymentSettingsPath().toStdString());
    // An absent key and a key with nothing after the '=' both come out as an empty string.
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
    // Reached when Qt knows no documents folder either.
    if (s.pastaRelatorios.isEmpty()) s.pastaRelatorios = QDir::tempPath();
    const QString limite = value("console/search_timeout");
    if (!limite.isEmpty()) {
        bool ok = false;
        const int segundos = limite.toInt(&ok);
        // toInt gives 0 for text it cannot read, which would pass as "no limit"; hence the test of
        // ok. "90" is accepted, "90s" and "-1" are refused.
        if (!ok || segundos < 0 || segundos > 86400)
            throw SettingsError(deploymentSettingsPath().toStdString() +
                                ": console/search_timeout: seconds from 0 to 86400 expected");
        s.tempoLimitePesquisa = segundos;
    }
    return s;
}

} // namespace telok
