/*
 * Holds the active language number and signals each change of it; names are looked up by that
 * 1-based number.
 */
#include "i18n/language_dispatcher.h"

namespace i18n {

LanguageDispatcher::LanguageDispatcher(QObject* parent)
    : QObject(parent), m_names{QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                               QStringLiteral("English")} {
    setObjectName("siLangDispatcher_Main");
}

void LanguageDispatcher::setActiveLanguage(int language) {
    if (language == m_active) return;
    m_active = language;
    emit activeLanguageChanged(language);
}

QString LanguageDispatcher::languageName(int language) const {
    // Language 3 reads index 2; 0 or 4 gives an empty string.
    return isKnownLanguage(language) ? m_names[language - 1] : QString();
}

} // namespace i18n
