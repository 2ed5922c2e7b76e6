#pragma once
// The module's language dispatcher: three languages, numbered from 1, "Portuguese" the design
// language and the active one until the host chooses another.
//
// A number outside 1..3 is kept as it was given (the host's "LANGUAGE" parameter passes through
// unchanged): activeLanguage() reports it, languageName() is empty and nothing is translated, so
// the screens keep their design texts.

#include <QObject>
#include <QString>
#include <QStringList>

namespace i18n {

class LanguageDispatcher : public QObject {
    Q_OBJECT
  public:
    static constexpr int Portuguese = 1;
    static constexpr int Spanish = 2;
    static constexpr int English = 3;

    explicit LanguageDispatcher(QObject* parent = nullptr);

    const QStringList& languageNames() const { return m_names; }
    int languageCount() const { return static_cast<int>(m_names.size()); }

    int activeLanguage() const { return m_active; }
    void setActiveLanguage(int language);
    bool isKnownLanguage(int language) const { return language >= 1 && language <= languageCount(); }

    // Name of the active language ("" when its number is unknown), or of a given one.
    QString languageName() const { return languageName(m_active); }
    QString languageName(int language) const;

  signals:
    void activeLanguageChanged(int language);

  private:
    QStringList m_names;
    int m_active = Portuguese;
};

} // namespace i18n
