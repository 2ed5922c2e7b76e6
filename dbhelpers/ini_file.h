#pragma once
// Reading an INI file of deployment settings with GLib's key-file parser. No Qt header here:
// GLib's headers clash with Qt's keywords.

#include <map>
#include <stdexcept>
#include <string>

namespace telok {

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every value of the file by "group/key", exactly as written after the '=' (only the blanks right
// after it dropped): commas, semicolons, quotes and backslashes are ordinary characters. A missing
// file has no values. A file that cannot be read, a key given twice or a value that is not UTF-8
// raises SettingsError naming the file and the line or the key.
std::map<std::string, std::string> readIniFile(const std::string& path);

} // namespace telok
