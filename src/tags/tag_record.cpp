#include "tags/tag_record.h"

#include <QRegularExpression>

#include <cmath>

namespace selvane {

const QStringList& TAG_KEYS()
{
    static const QStringList keys = ID3_FIELDS() + QStringList{QStringLiteral("rg_gain"), QStringLiteral("rg_peak")};
    return keys;
}

const QStringList& ID3_FIELDS()
{
    static const QStringList fields{
        QStringLiteral("title"),       QStringLiteral("artist"),    QStringLiteral("album"),
        QStringLiteral("albumartist"), QStringLiteral("date"),      QStringLiteral("tracknumber"),
        QStringLiteral("genre"),       QStringLiteral("bpm"),       QStringLiteral("key"),
        QStringLiteral("energy"),      QStringLiteral("publisher"), QStringLiteral("composer"),
        QStringLiteral("rating"),      QStringLiteral("comment"),
    };
    return fields;
}

namespace {

// Label and key side by side, so the two batch tables cannot drift apart.
const std::vector<std::pair<QString, QString>>& batch_table()
{
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("Genre"), QStringLiteral("genre")},
        {QStringLiteral("Album"), QStringLiteral("album")},
        {QStringLiteral("Album-Künstler"), QStringLiteral("albumartist")},
        {QStringLiteral("Jahr"), QStringLiteral("date")},
        {QStringLiteral("Künstler"), QStringLiteral("artist")},
        {QStringLiteral("Tonart"), QStringLiteral("key")},
        {QStringLiteral("Energie"), QStringLiteral("energy")},
        {QStringLiteral("Label"), QStringLiteral("publisher")},
        {QStringLiteral("Komponist"), QStringLiteral("composer")},
        {QStringLiteral("Kommentar"), QStringLiteral("comment")},
    };
    return table;
}

} // namespace

const QStringList& _BATCH_FIELDS()
{
    static const QStringList labels = [] {
        QStringList l;
        for (const auto& [label, key] : batch_table())
            l << label;
        return l;
    }();
    return labels;
}

const QHash<QString, QString>& _BATCH_FIELD_KEY()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const auto& [label, key] : batch_table())
            m.insert(label, key);
        return m;
    }();
    return map;
}

const std::vector<std::pair<QString, QByteArray>>& _EASY_TO_FID()
{
    static const std::vector<std::pair<QString, QByteArray>> table{
        {QStringLiteral("title"), QByteArrayLiteral("TIT2")},
        {QStringLiteral("artist"), QByteArrayLiteral("TPE1")},
        {QStringLiteral("album"), QByteArrayLiteral("TALB")},
        {QStringLiteral("albumartist"), QByteArrayLiteral("TPE2")},
        {QStringLiteral("date"), QByteArrayLiteral("TDRC")},
        {QStringLiteral("tracknumber"), QByteArrayLiteral("TRCK")},
        {QStringLiteral("genre"), QByteArrayLiteral("TCON")},
        {QStringLiteral("bpm"), QByteArrayLiteral("TBPM")},
        {QStringLiteral("key"), QByteArrayLiteral("TKEY")},
        {QStringLiteral("publisher"), QByteArrayLiteral("TPUB")},
        {QStringLiteral("composer"), QByteArrayLiteral("TCOM")},
        {QStringLiteral("comment"), QByteArrayLiteral("COMM")},
    };
    return table;
}

const QHash<QByteArray, QString>& _FID_TO_EASY()
{
    static const QHash<QByteArray, QString> map = [] {
        QHash<QByteArray, QString> m;
        for (const auto& [key, fid] : _EASY_TO_FID())
            if (fid != "COMM")
                m.insert(fid, key);
        return m;
    }();
    return map;
}

QString _tempo_as_held(const QString& text)
{
    // Digits with at most one decimal point or comma, as taggers write
    // them. One per thread: files are read side by side.
    thread_local const QRegularExpression plain(QStringLiteral("^([0-9]+)(?:[.,]([0-9]*))?$"));
    const QString t = text.trimmed();
    if (const QRegularExpressionMatch m = plain.match(t); m.hasMatch()) {
        const QString fraction = m.captured(2);
        return fraction.isEmpty() ? m.captured(1) : m.captured(1) + QLatin1Char('.') + fraction;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return {};
    return QString::number(v, 'g', 15);
}

} // namespace selvane
