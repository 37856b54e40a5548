#include "support/cleanup_fixtures.h"

#include "support/audio_fixtures.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <stdexcept>

namespace selvane::test {

QString flac_with_genre(const QString& dir, const QString& name, const QString& genre)
{
    const QString path = QDir(dir).filePath(name);
    write_sound(path, sine(0.1, 0.2), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull() || !file.tag())
        throw std::runtime_error("fixture FLAC not readable");
    file.tag()->setGenre(TagLib::String(genre.toStdString(), TagLib::String::UTF8));
    if (!file.save())
        throw std::runtime_error("fixture FLAC not tagged");
    return path;
}

} // namespace selvane::test
