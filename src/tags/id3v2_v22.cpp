// ID3v2.2 tags (older iTunes files and encoders): three-letter identifiers
// and 6-byte frame headers. They are read, and rewritten, as the ID3v2.3 tag
// of the same frames.

#include "tags/id3v2.h"

#include "tags/id3v2_walk.h"

#include <QHash>

namespace selvane::id3walk {

namespace {

// Version 2 identifiers to their version 3 counterparts whose bodies are laid
// out alike (PIC is converted on its own). iTunes' own frames (TCP, TST, TSP,
// TSA, TS2, TSC) have the version 3 names iTunes gives them.
const QHash<QByteArray, QByteArray>& v3_names()
{
    static const QHash<QByteArray, QByteArray> names{
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
        {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"},
        {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
        {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
        {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
        {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
        {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
        {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
        {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
        {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
        {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSP", "TSOP"}, {"TSA", "TSOA"}, {"TS2", "TSO2"}, {"TSC", "TSOC"},
    };
    return names;
}

// PIC names its image by a three-letter format where APIC has a MIME type.
std::optional<QByteArray> apic_from_pic(const QByteArray& body)
{
    if (body.size() < 5)
        return std::nullopt;
    const QByteArray format = body.mid(1, 3).toUpper();
    QByteArray mime;
    if (format == "PNG")
        mime = "image/png";
    else if (format == "JPG")
        mime = "image/jpeg";
    else if (format == "-->")
        mime = "-->";
    else
        mime = "image/" + format.toLower();
    return body.left(1) + mime + '\0' + body.mid(4);
}

void append_v23_frame(QByteArray& out, const QByteArray& id, const QByteArray& body)
{
    const auto size = std::uint32_t(body.size());
    const char header[] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 0, 0};
    out += id;
    out.append(header, 6);
    out += body;
}

} // namespace

std::optional<UpgradedTag> upgrade_v22(const QByteArray& raw)
{
    if (!begins_with_tag(raw) || u8(raw, 3) != 2)
        return std::nullopt;
    const std::uint32_t flags = u8(raw, 5);
    // Version 2 reserved this flag for a compression it never defined.
    if (flags & 0x40)
        return std::nullopt;
    const qint64 end = std::min<qint64>(10 + qint64(syncsafe_at(raw, 6)), raw.size());
    QByteArray area = raw.mid(10, end - 10);
    if (flags & TAG_UNSYNC)
        area = resync(area);

    UpgradedTag up;
    QByteArray frames;
    qsizetype pos = 0;
    while (area.size() - pos >= 6) {
        const QByteArray id = area.mid(pos, 3);
        if (!is_ascii_letter(id.at(0)) || u8(id, 1) >= 0x80 || u8(id, 2) >= 0x80)
            break;
        const qsizetype size = qsizetype(u8(area, pos + 3) << 16 | u8(area, pos + 4) << 8 | u8(area, pos + 5));
        if (size > area.size() - pos - 6)
            break;
        const QByteArray body = area.mid(pos + 6, size);
        pos += 6 + size;
        if (size == 0)
            continue;
        if (id == "PIC") {
            if (const auto apic = apic_from_pic(body))
                append_v23_frame(frames, "APIC", *apic);
            else
                up.dropped << QStringLiteral("PIC (unlesbar)");
        } else if (const auto name = v3_names().constFind(id); name != v3_names().cend()) {
            append_v23_frame(frames, *name, body);
        } else {
            up.dropped << QString::fromLatin1(id);
        }
    }
    up.damaged = !only_padding(area, pos, area.size());
    up.tag = QByteArray("ID3\x03\x00\x00", 6) + _syncsafe_enc(std::uint32_t(frames.size())) + frames;
    return up;
}

} // namespace selvane::id3walk
