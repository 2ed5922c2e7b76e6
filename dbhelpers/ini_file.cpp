/*
 * Turns a key file into a flat map in which group and key are joined by a slash. GLib does the
 * parsing; the code then walks groups and keys, checks each raw value and stops at the first
 * problem with an exception, so a caller gets either the whole file or nothing. The deleters free
 * GLib's memory on those early exits too.
 */
#include "dbhelpers/ini_file.h"

#include <glib.h>
#include <memory>

namespace telok {

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct StrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
struct GFreeDeleter {
    void operator()(gchar* s) const { g_free(s); }
};

} // namespace

std::map<std::string, std::string> readIniFile(const std::string& path) {
    std::map<std::string, std::string> values;
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return values;
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        // Copied before g_error_free, which releases the message along with the error.
        const std::string why = error->message;
        g_error_free(error);
        throw SettingsError("Arquivo de configuração " + path + ": " + why);
    }
    std::unique_ptr<gchar*, StrvDeleter> groups(g_key_file_get_groups(file.get(), nullptr));
    // GLib ends both the group and the key arrays with a null pointer, which stops these loops.
    for (gchar** g = groups.get(); *g; ++g) {
        std::unique_ptr<gchar*, StrvDeleter> keys(g_key_file_get_keys(file.get(), *g, nullptr, nullptr));
        for (gchar** k = keys.get(); *k; ++k) {
            const std::string name = std::string(*g) + "/" + *k;
            // The raw value: get_string would turn "\s", "\n" or "\\" into other characters.
            std::unique_ptr<gchar, GFreeDeleter> value(g_key_file_get_value(file.get(), *g, *k, nullptr));
            // g_key_file_get_value does not check the encoding itself, so it is done here, before
            // the text enters the map.
            if (!g_utf8_validate(value.get(), -1, nullptr))
                throw SettingsError("Arquivo de configuração " + path + ": o valor de " + name +
                                    " não está em UTF-8");
            // GLib keeps the last of repeated keys; which one was meant is not ours to guess.
            if (!values.emplace(name, value.get()).second)
                throw SettingsError("Arquivo de configuração " + path + ": a chave " + name +
                                    " aparece mais de uma vez");
        }
    }
    return values;
}

} // namespace telok
