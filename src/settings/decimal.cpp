#include "settings/decimal.h"

#include <limits>

namespace {

bool isCrtBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

qint32 toDecimalInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isCrtBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value <= limit)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    if (negative)
        return value >= limit ? std::numeric_limits<qint32>::min() : qint32(-value);
    return value >= limit ? std::numeric_limits<qint32>::max() : qint32(value);
}
