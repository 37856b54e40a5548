#pragma once
// The pretty-printed lines both XML collections are made of: one element a
// line, two blanks of indent per level, attributes in the order given.
#include <QList>
#include <QString>

#include <utility>

namespace selvane {

using XmlAttributes = QList<std::pair<const char*, QString>>;

// `close` writes the empty-element form.
QString xml_element(int depth, const char* name, const XmlAttributes& attributes, bool close);
QString xml_end_element(int depth, const char* name);

// The declaration both collections start with.
QString xml_declaration();

} // namespace selvane
