#include "support/editor_fixtures.h"

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <stdexcept>

namespace selvane::test {

QString tagged_mp3(const QString& dir, const QString& name, const TagRecord& record, const Cover& cover)
{
    const QString path = QDir(dir).filePath(name);
    write_file(path, mp3_audio());
    const QString result = write_tags(path, record, cover);
    if (result != SAVED_TEXT)
        throw std::runtime_error(("fixture not written: " + result).toStdString());
    return path;
}

TagSource TableSource::source()
{
    return [this](const QString& path) {
        ++asked;
        return records.value(path);
    };
}

} // namespace selvane::test
