#pragma once

#include <QStringView>

// Decimal conversion with the C run-time's rules: leading blanks and one sign allowed, stops at
// the first non-digit, no digits gives 0, out-of-range values are clamped.
qint32 toDecimalInt(QStringView text);
