// Dates in ID3v2.3, which splits them over TYER, TDAT and TIME; ID3v2.4 keeps
// them whole in TDRC.

#include "tags/id3v2.h"

#include <QRegularExpression>

namespace selvane {

namespace {

// Accepts ASCII digits only; toInt alone would also let through a sign or a leading space, such as
// "+202".
bool four_digits(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool in_range(const QString& two_digits, int low, int high)
{
    bool ok = false;
    const int n = two_digits.toInt(&ok);
    return ok && n >= low && n <= high;
}

} // namespace

// Splits a date into the texts for TYER, TDAT and TIME. When a part has no place there or is out
// of range, lost receives the whole trimmed input: "2021-05-17T08:30:15" gives 2021, 1705 and
// 0830, with lost set because of the seconds.
V23Date _v23_date(const QString& date)
{
    V23Date out;
    const QString d = date.trimmed();
    if (d.isEmpty())
        return out;
    // One per thread: workers write tags side by side.
    thread_local const QRegularExpression iso(QStringLiteral(
        "^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2}))?)?)?)?)?$"));
    const QRegularExpressionMatch m = iso.match(d);
    if (!m.hasMatch()) {
        // Free text still yields a year if it starts with four digits: "2021/05" gives 2021, and
        // lost holds it all.
        if (four_digits(d.left(4)))
            out.year = d.left(4);
        out.lost = d;
        return out;
    }
    out.year = m.captured(1);
    const QString month = m.captured(2);
    const QString day = m.captured(3);
    const QString hour = m.captured(4);
    const QString minute = m.captured(5);
    bool whole = m.captured(6).isEmpty();
    if (!day.isEmpty() && in_range(month, 1, 12) && in_range(day, 1, 31)) {
        out.day_month = day + month;
        // TIME needs hour and minute together, so an hour alone counts as lost.
        if (!minute.isEmpty() && in_range(hour, 0, 23) && in_range(minute, 0, 59))
            out.time = hour + minute;
        else if (!hour.isEmpty())
            whole = false;
    } else if (!month.isEmpty()) {
        // A month without a day, or a day or month out of range, cannot fill TDAT, so only the
        // year goes over.
        whole = false;
    }
    if (!whole)
        out.lost = d;
    return out;
}

// Joins the three texts again: 2021, 1705 and 0830 become "2021-05-17T08:30". A bad TDAT leaves
// the year text as it came, a bad TIME only drops the time.
QString _date_from_v23(const QString& year, const QString& day_month, const QString& time)
{
    if (!four_digits(year) || !four_digits(day_month))
        return year;
    const QString day = day_month.left(2);
    const QString month = day_month.mid(2);
    if (!in_range(month, 1, 12) || !in_range(day, 1, 31))
        return year;
    QString date = year + QLatin1Char('-') + month + QLatin1Char('-') + day;
    if (four_digits(time) && in_range(time.left(2), 0, 23) && in_range(time.mid(2), 0, 59))
        date += QLatin1Char('T') + time.left(2) + QLatin1Char(':') + time.mid(2);
    return date;
}

} // namespace selvane
