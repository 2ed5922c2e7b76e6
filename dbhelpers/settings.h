#pragma once
// Deployment settings of the module: the stand-alone login and the password of the database role.
// They live in an INI file, never in the program: the file named by TELOK_COMPRAS_SETTINGS, or
// "telok-compras.ini" in the folder of the host's executable.
//
//   [database]
//   server_name=<libpq connection string of the server>
//   user_name=<login of a stand-alone connection>
//   password=<its password>
//   role_password=<password of the role TELOK_USER>
//
//   [reports]
//   pdf_folder=<where printed reports go as PDF files when the computer has no printer>
//
//   [console]
//   search_timeout=<seconds a search may run on the server; 120 when not set, 0 for no limit>

#include <QString>

namespace telok {

struct DeploymentSettings {
    QString serverName;
    QString userName;
    QString password;
    QString rolePassword;
    QString pastaRelatorios;       // the user's documents folder when not set
    int tempoLimitePesquisa = 120; // seconds; 0: no limit
};

QString deploymentSettingsPath();
// Missing file or keys give empty values; values are read exactly as written (ini_file.h), or the
// reading stops with SettingsError.
DeploymentSettings loadDeploymentSettings();

} // namespace telok
