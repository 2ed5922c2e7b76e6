// Any typed text through the numeric edit's text-to-value conversion, and the value back to text
// with any number of decimals: never a crash, an exception or undefined behaviour.
#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "forms/NumEdit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int decimals = data[0];
    const bool grouping = data[1] & 1;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    const long double value = TNumEdit::textToValue(text);
    TNumEdit::textToValue(TNumEdit::valueToText(value, decimals, grouping));
    return 0;
}
