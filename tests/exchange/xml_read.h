#pragma once
// XML documents read back as an XML reader sees them, for the exports' tests.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace selvane::test {

struct XmlElement {
    QString name;
    QHash<QString, QString> attributes;
    QStringList order; // attribute names in document order
};

// Every element in document order; `error` empty when the whole document
// parsed.
inline QList<XmlElement> read_xml(const QByteArray& document, QString* error)
{
    QXmlStreamReader xml(document);
    QList<XmlElement> elements;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        XmlElement e{xml.name().toString(), {}, {}};
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            e.attributes.insert(a.name().toString(), a.value().toString());
            e.order << a.name().toString();
        }
        elements << e;
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return elements;
}

// The elements of one name.
inline QList<XmlElement> named(const QList<XmlElement>& elements, const QString& name)
{
    QList<XmlElement> out;
    for (const XmlElement& e : elements)
        if (e.name == name)
            out << e;
    return out;
}

} // namespace selvane::test
