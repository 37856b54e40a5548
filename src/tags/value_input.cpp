/*
 * Turns typed dates and tempos into the text form the record stores, or into a refusal.
 * settle_typed_values drives it: each changed field goes through its parser into a local, the
 * rating is settled next, and the record receives date and tempo only once nothing was refused.
 * One table of refusal wordings serves three ways: value_refused_text builds a message from it,
 * refused_value takes such a message apart again, and shown_refusal finds the catalogue key. The
 * parsers themselves return no wording, just an empty optional, with a reason beside it for dates.
 */
#include "tags/value_input.h"

#include "i18n/catalogue.h"
#include "tags/rating_input.h"

#include <QDate>
#include <QRegularExpression>

namespace selvane {

namespace {

const QString kDate = QStringLiteral("date");
const QString kTempo = QStringLiteral("bpm");

// A message is before + input + after. Both date refusals share the same before, so the after part
// alone tells them apart and has to stay different.
struct RefusalText {
    ValueRefusal why;
    QString before;
    QString after;
    const char* catalogue_key;
};

// The fixed German texts: the values callers compare, worded for the user
// by shown_refusal.
const std::vector<RefusalText>& refusal_texts()
{
    static const QString forms = QStringLiteral("JJJJ, TT.MM.JJJJ, JJJJ-MM-TT, JJJJ/MM/TT");
    static const std::vector<RefusalText> texts{
        {ValueRefusal::DateInvalid, QStringLiteral("Datum \u201E"),
         QStringLiteral("\u201C ungültig (erlaubt: ") + forms + QLatin1Char(')'), "tag_result_date_invalid"},
        {ValueRefusal::DateAmbiguous, QStringLiteral("Datum \u201E"),
         QStringLiteral("\u201C mehrdeutig, Tag oder Monat? (erlaubt: ") + forms + QLatin1Char(')'),
         "tag_result_date_ambiguous"},
        {ValueRefusal::TempoInvalid, QStringLiteral("Tempo \u201E"),
         QStringLiteral("\u201C ungültig (erlaubt: Zahl über 0 bis 999, etwa 128 oder 128,5)"),
         "tag_result_tempo_invalid"},
    };
    return texts;
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::optional<QString> iso_date(int year, int month, int day)
{
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(two(month), two(day));
}

// Rounds a decimal text with more than two decimals to two, on the digits
// themselves, so 128.505 gives 128.51 (binary doubles would give 128.50).
QString round_two_decimals(const QString& whole, const QString& fraction)
{
    // Needs at least three fraction digits, as at(2) is read below; parse_tempo_input calls it
    // only then. Later digits have no say: the third alone decides the rounding.
    QString digits = whole + fraction.left(2);
    if (fraction.at(2) >= QLatin1Char('5')) {
        int i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        }
        // The carry ran through every digit: "9" and "996" make "999", then "000", then "1000",
        // which is shown as "10". The last two digits stay the fraction, however long the whole
        // part grows.
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString shown = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    // "127.999" rounds to "128.00": the zeros were not typed.
    while (shown.endsWith(QLatin1Char('0')))
        shown.chop(1);
    // The point stops the loop above, so zeros of the whole part survive: "100.00" becomes "100",
    // not "1".
    if (shown.endsWith(QLatin1Char('.')))
        shown.chop(1);
    return shown;
}

} // namespace

DateReading parse_date_input(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {QString(), {}};
    // One per thread: workers write tags side by side.
    thread_local const QRegularExpression year_only(QStringLiteral("^\\d{4}$"));
    // The \2 demands the same separator twice, so "2019-05/17" does not match. The optional time
    // takes a one-digit hour, which is padded: "2019-05-17 9:05" gives "2019-05-17T09:05".
    thread_local const QRegularExpression year_first(
        QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?:[T ](\\d{1,2}):(\\d{2}))?$"));
    thread_local const QRegularExpression day_first(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    thread_local const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    if (year_only.match(text).hasMatch())
        return {text, {}};
    if (const auto m = year_first.match(text); m.hasMatch()) {
        std::optional<QString> date = iso_date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (date && m.hasCaptured(5)) {
            const int hour = m.captured(5).toInt();
            const int minute = m.captured(6).toInt();
            if (hour > 23 || minute > 59)
                return {std::nullopt, ValueRefusal::DateInvalid};
            *date += QLatin1Char('T') + two(hour) + QLatin1Char(':') + two(minute);
        }
        // The reason counts only when the date is empty; a good date carries it along unread.
        return {date, ValueRefusal::DateInvalid};
    }
    if (const auto m = day_first.match(text); m.hasMatch())
        return {iso_date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()), ValueRefusal::DateInvalid};
    if (const auto m = slashed.match(text); m.hasMatch()) {
        const int first = m.captured(1).toInt();
        const int second = m.captured(2).toInt();
        const int year = m.captured(3).toInt();
        // American spreadsheets write month first, most others day first:
        // only a text that one reading alone makes a date is read.
        const std::optional<QString> month_first = iso_date(year, first, second);
        const std::optional<QString> day_first_date = iso_date(year, second, first);
        // Equal readings are no conflict: "05/05/2019" is the same day either way and is accepted.
        if (month_first && day_first_date && *month_first != *day_first_date)
            return {std::nullopt, ValueRefusal::DateAmbiguous};
        return {month_first ? month_first : day_first_date, ValueRefusal::DateInvalid};
    }
    return {std::nullopt, ValueRefusal::DateInvalid};
}

std::optional<QString> parse_tempo_input(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return QString();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    thread_local const QRegularExpression number(QStringLiteral("^(\\d+)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(1);
    // Stops at one digit, so "0.5" and "000.5" both keep the zero before the point.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const QString fraction = m.captured(2);
    QString stored;
    if (fraction.size() > 2)
        stored = round_two_decimals(whole, fraction);
    else
        stored = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // The range is judged on the rounded text, the one that gets stored: "0.004" becomes "0" and
    // is refused, "999.004" becomes "999" and passes.
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok || value <= 0 || value > 999)
        return std::nullopt;
    return stored;
}

QString value_refused_text(ValueRefusal why, const QString& input)
{
    for (const RefusalText& t : refusal_texts()) {
        if (t.why == why)
            return t.before + input.trimmed() + t.after;
    }
    return input;
}

std::optional<RefusedValue> refused_value(const QString& text)
{
    for (const RefusalText& t : refusal_texts()) {
        // The size test keeps the length passed to mid from going negative, which mid would take
        // as "up to the end".
        if (text.size() >= t.before.size() + t.after.size() && text.startsWith(t.before) && text.endsWith(t.after))
            return RefusedValue{t.why, text.mid(t.before.size(), text.size() - t.before.size() - t.after.size())};
    }
    return std::nullopt;
}

QString shown_refusal(const RefusedValue& refused)
{
    for (const RefusalText& t : refusal_texts()) {
        if (t.why == refused.why)
            return _(QString::fromLatin1(t.catalogue_key), {{QStringLiteral("val"), refused.input}});
    }
    return refused.input;
}

std::optional<QString> settle_typed_values(TagRecord& record, const TagRecord& before)
{
    std::optional<QString> date;
    if (record.value(kDate) != before.value(kDate)) {
        const DateReading reading = parse_date_input(record.value(kDate));
        // An emptied field yields an engaged optional holding "", so it passes here and clears the
        // date below.
        if (!reading.date)
            return value_refused_text(reading.refusal, record.value(kDate));
        date = reading.date;
    }
    std::optional<QString> tempo;
    if (record.value(kTempo) != before.value(kTempo)) {
        tempo = parse_tempo_input(record.value(kTempo));
        if (!tempo)
            return value_refused_text(ValueRefusal::TempoInvalid, record.value(kTempo));
    }
    // Has to come before the inserts: a refused rating then leaves date and tempo as they were
    // typed.
    if (const std::optional<QString> refused = settle_rating(record))
        return refused;
    if (date)
        record.insert(kDate, *date);
    if (tempo)
        record.insert(kTempo, *tempo);
    return std::nullopt;
}

} // namespace selvane
