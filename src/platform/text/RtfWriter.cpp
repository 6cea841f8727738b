/*
 * Turns an AttributedString into RTF, or into an RTFD folder of RTF plus image files. RtfWriter
 * works in two passes: collectTables gathers the font families and colours the runs use, then
 * writeBody splits the string at paragraph ends and writes each paragraph's style and the parts of
 * the runs inside it. write then puts the font and colour tables in front of the body. The run
 * cursor and the last paragraph style written carry over from paragraph to paragraph, and each
 * public function makes a fresh writer. Images reach the output only through the attachment
 * callback, which rtfdFromText supplies and rtfFromText leaves empty.
 */
#include "platform/text/RtfWriter.h"

#include "platform/text/FaceTraits.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace lq {

namespace {

const QString kDefaultFontName = QStringLiteral("Helvetica");
constexpr double kDefaultPointSize = 12.0;
constexpr char16_t kAttachmentCharacter = 0xFFFC;
constexpr char16_t kLineSeparator = 0x2028;

int twips(double points)
{
    return int(std::lround(points * 20.0));
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// One UTF-16 unit in RTF: the syntax characters escaped, the other ASCII controls (NUL
// included) as code-page bytes, and everything outside ASCII as a signed 16-bit \u escape. The
// fallback of a \u escape is itself an escape: some readers drop the word after a literal one.
void appendUnit(QByteArray &out, char16_t unit)
{
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
        out += '\\';
        out += char(unit);
    } else if (unit >= 0x20 && unit < 0x80) {
        out += char(unit);
    } else {
        if (unit >= 0x80) {
            out += "\\u";
            out += number(int16_t(unit));
        }
        // Latin-1 and Windows-1252 agree below U+0080 and from U+00A0 on.
        const bool sameInCodePage = unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF);
        out += "\\'";
        out += QByteArray::number(sameInCodePage ? int(unit) : int('?'), 16).rightJustified(2, '0');
    }
}

// Text outside the body (link targets, file names), every unit escaped alone.
void appendEscaped(QByteArray &out, QStringView text)
{
    for (const QChar c : text)
        appendUnit(out, c.unicode());
}

// A name of the font table, where ";" ends it.
void appendFontName(QByteArray &out, QStringView name)
{
    for (const QChar c : name) {
        if (c == u';')
            out += "\\'3b";
        else
            appendUnit(out, c.unicode());
    }
}

// Text within a paragraph: tabs, line separators and form feeds as the control words readers lay
// out, the rest escaped.
void appendBodyText(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\t')
            out += "\\tab ";
        else if (unit == kLineSeparator)
            out += "\\line ";
        else if (unit == u'\f')
            out += "\\page ";
        else
            appendUnit(out, unit);
    }
}

// Where the paragraph from start ends, and the length of its end: LF, CR or CR LF.
std::pair<qsizetype, qsizetype> paragraphEnd(const QString &string, qsizetype start)
{
    // Example: in "ab\r\ncd" from 0 the end is at 2 with length 2; in "ab" it is {2, 0}, a last
    // paragraph without an end; a CR at the very end counts alone.
    const auto end = std::find_if(string.begin() + start, string.end(),
                                  [](QChar c) { return c == u'\n' || c == u'\r'; });
    const qsizetype at = end - string.begin();
    if (end == string.end())
        return {at, 0};
    const bool crLf = *end == u'\r' && end + 1 != string.end() && end[1] == u'\n';
    return {at, crLf ? 2 : 1};
}

QByteArray underlineControl(int64_t style)
{
    if (style == 0)
        return "\\ulnone";
    const int64_t line = style & 0xff;
    const int64_t pattern = style & 0x700;
    const bool thick = line == 2;
    if (line == 9)
        return "\\uldb";
    switch (pattern) {
    case 0x100:
        return thick ? "\\ulthd" : "\\uld";
    case 0x200:
        return thick ? "\\ulthdash" : "\\uldash";
    case 0x300:
        return thick ? "\\ulthdashd" : "\\uldashd";
    case 0x400:
        return thick ? "\\ulthdashdd" : "\\uldashdd";
    default:
        break;
    }
    if (style & 0x8000)
        return "\\ulw";
    return thick ? "\\ulth" : "\\ul";
}

// The face of a run: readers find it by family, bold and italic.
FaceTraits faceOf(const TextAttributes &attributes)
{
    return attributes.font ? faceTraits(*attributes.font) : FaceTraits{kDefaultFontName};
}

struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb &) const = default;
};

Rgb rgbOf(const TextColor &color)
{
    const TextColor rgb = color.toRgb();
    const QList<double> &c = rgb.components();
    // Each component is clamped to 0 to 1 and rounded onto 0 to 255, so 0.5 gives 128 and 1.2
    // gives 255; colours that round alike share one table entry.
    const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(c[0]), byte(c[1]), byte(c[2])};
}

// Writes the runs; each image goes through attachment (nothing when it has none).
class RtfWriter
{
public:
    using AttachmentMarkup = std::function<QByteArray(const TextAttachment &)>;

    RtfWriter(const AttributedString &text, AttachmentMarkup attachment)
        : m_text(text), m_attachment(std::move(attachment))
    {}

    QByteArray write()
    {
        // The body is written into its own buffer after the tables are complete, because both
        // tables must come before it; writeCharacterStyle then finds every font and colour index
        // already present.
        collectTables();
        QByteArray body;
        body.reserve(m_text.length() + qsizetype(m_text.runs().size()) * 48);
        writeBody(body);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + number(i) + "\\fnil\\fcharset0 ";
            appendFontName(out, m_fonts.at(i));
            out += ";}";
        }
        // The empty first entry is the reader's automatic colour, which is why colourIndex counts
        // from 1.
        out += "}\n{\\colortbl;";
        for (const Rgb &rgb : m_colours)
            out += "\\red" + number(rgb.red) + "\\green" + number(rgb.green) + "\\blue" +
                   number(rgb.blue) + ';';
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    void collectTables()
    {
        // Added first so it is index 0, the font \deff0 names and the font of runs without a font
        // of their own.
        m_fonts.append(kDefaultFontName);
        for (const auto &run : m_text.runs()) {
            const TextAttributes &a = run.attributes;
            if (a.font)
                fontIndex(faceOf(a).family);
            for (const auto *color : {&a.foregroundColor, &a.backgroundColor, &a.underlineColor})
                if (*color)
                    colourIndex(**color);
        }
    }

    qsizetype fontIndex(const QString &name)
    {
        const qsizetype found = m_fonts.indexOf(name);
        if (found >= 0)
            return found;
        m_fonts.append(name);
        return m_fonts.size() - 1;
    }

    // Counted from 1: entry 0 is the reader's automatic colour.
    qsizetype colourIndex(const TextColor &color)
    {
        const Rgb rgb = rgbOf(color);
        const auto found = std::find(m_colours.begin(), m_colours.end(), rgb);
        if (found != m_colours.end())
            return found - m_colours.begin() + 1;
        m_colours.push_back(rgb);
        return qsizetype(m_colours.size());
    }

    void writeBody(QByteArray &out)
    {
        const QString &string = m_text.string();
        qsizetype start = 0;
        // Each pass writes one paragraph. A string that ends in a paragraph end writes no empty
        // paragraph after it, and an empty string writes no body at all.
        while (start < string.size()) {
            const auto [end, endLength] = paragraphEnd(string, start);
            // A paragraph takes the style of its first character; an empty paragraph takes the
            // style of its end character.
            writeParagraphStyle(out, m_text.attributesAt(start).paragraphStyle);
            writeRuns(out, start, end);
            if (endLength > 0)
                out += "\\par\n";
            start = end + endLength;
        }
    }

    void writeParagraphStyle(QByteArray &out, const std::optional<TextParagraphStyle> &style)
    {
        // The outer optional is empty before the first paragraph, so \pard is always written there
        // even with no style. After that an unchanged style writes nothing, since paragraph
        // controls hold until the next \pard.
        if (m_lastStyleWritten && *m_lastStyleWritten == style)
            return;
        m_lastStyleWritten = style;
        out += "\\pard";
        if (!style)
            return;
        // A note's numbers are taken as they were stored: some may be no number at all.
        for (const double stop : style->tabStops) {
            if (std::isfinite(stop))
                out += "\\tx" + number(twips(stop));
        }
        // A hanging indent: lines start at the head indent and the first is pulled back to the
        // margin, so 18 points give \li360\fi-360.
        if (style->headIndent != 0.0 && std::isfinite(style->headIndent))
            out += "\\li" + number(twips(style->headIndent)) + "\\fi" +
                   number(-twips(style->headIndent));
        using Alignment = TextParagraphStyle::Alignment;
        switch (style->alignment) {
        case Alignment::Left:
            out += "\\ql";
            break;
        case Alignment::Right:
            out += "\\qr";
            break;
        case Alignment::Center:
            out += "\\qc";
            break;
        case Alignment::Justified:
            out += "\\qj";
            break;
        case Alignment::Natural:
            break;
        }
    }

    void writeRuns(QByteArray &out, qsizetype from, qsizetype to)
    {
        const auto &runs = m_text.runs();
        // The cursor only moves forward, because paragraphs come in order and the runs are taken
        // as sorted by location.
        while (m_run < runs.size() && runs[m_run].range.end() <= from)
            ++m_run;
        for (size_t i = m_run; i < runs.size() && runs[i].range.location < to; ++i) {
            // A run that crosses paragraph ends is written in pieces clipped to each paragraph,
            // and the end characters never reach writeRun. Example: a run over [3, 10) with a
            // one-character end at 5 is written as [3, 5) and then [6, 10).
            const qsizetype start = std::max(from, runs[i].range.location);
            const qsizetype end = std::min(to, runs[i].range.end());
            writeRun(out, QStringView(m_text.string()).mid(start, end - start), runs[i].attributes);
        }
    }

    void writeRun(QByteArray &out, QStringView text, const TextAttributes &a)
    {
        if (a.link) {
            out += "{\\field{\\*\\fldinst{HYPERLINK \"";
            appendEscaped(out, *a.link);
            out += "\"}}{\\fldrslt ";
        }
        out += '{';
        writeCharacterStyle(out, a);
        out += ' ';
        // Each object replacement character becomes the attachment markup, or nothing when there
        // is no callback; the run's other characters are written one at a time.
        if (a.attachment) {
            for (const QChar c : text) {
                if (c == QChar(kAttachmentCharacter)) {
                    if (m_attachment)
                        out += m_attachment(*a.attachment);
                } else {
                    appendBodyText(out, QStringView(&c, 1));
                }
            }
        } else {
            appendBodyText(out, text);
        }
        out += '}';
        if (a.link)
            out += "}}";
    }

    void writeCharacterStyle(QByteArray &out, const TextAttributes &a)
    {
        const FaceTraits face = faceOf(a);
        const double size = a.font ? a.font->pointSize : kDefaultPointSize;
        // Each run is its own group, so font and size are stated again every time; \fs counts
        // half-points, so 12 points give \fs24.
        out += "\\f" + number(fontIndex(face.family)) + "\\fs" + number(std::lround(size * 2.0));
        if (face.isBold())
            out += "\\b";
        if (face.slant != FaceTraits::Slant::Upright)
            out += "\\i";
        if (a.foregroundColor)
            out += "\\cf" + number(colourIndex(*a.foregroundColor));
        // \cb for the readers of RTFD, \chcbpat (shading) for the word processors.
        if (a.backgroundColor) {
            const QByteArray index = number(colourIndex(*a.backgroundColor));
            out += "\\cb" + index + "\\chcbpat" + index;
        }
        if (a.underlineStyle)
            out += underlineControl(*a.underlineStyle);
        if (a.underlineColor)
            out += "\\ulc" + number(colourIndex(*a.underlineColor));
    }

    const AttributedString &m_text;
    AttachmentMarkup m_attachment;
    QStringList m_fonts;
    std::vector<Rgb> m_colours;
    std::optional<std::optional<TextParagraphStyle>> m_lastStyleWritten;
    size_t m_run = 0;
};

// A file name of the folder for an image: its preferred name without folders, made unique.
QString imageFileName(const TextAttachment &attachment, QSet<QString> &used)
{
    // Falls back from the preferred name to the image path's name and then to "Attachment",
    // passing over empty names and names starting with a dot.
    QString name = QFileInfo(attachment.preferredFileName).fileName();
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QFileInfo(attachment.imagePath).fileName();
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QStringLiteral("Attachment");
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString unique = name;
    // A name already taken, or the text file's own name, gets -2, -3, and so on before its last
    // suffix: a second "photo.jpg" becomes "photo-2.jpg", and "a.tar.gz" becomes "a.tar-2.gz".
    for (int n = 2; used.contains(unique) || unique == QLatin1String(kRtfdTextFileName); ++n)
        unique = stem + u'-' + QString::number(n) + suffix;
    used.insert(unique);
    return unique;
}

} // namespace

QByteArray rtfFromText(const AttributedString &text)
{
    return RtfWriter(text, nullptr).write();
}

RtfdFolder rtfdFromText(const AttributedString &text)
{
    RtfdFolder folder;
    QSet<QString> used;
    // Called once per attachment character, so an image met twice is written as two files with
    // different names.
    const auto reference = [&folder, &used](const TextAttachment &attachment) {
        const QString name = imageFileName(attachment, used);
        folder.images.push_back({name, attachment.fileData});
        QBuffer data;
        data.setData(attachment.fileData);
        const QSize size = QImageReader(&data).size();
        QByteArray markup = "{{\\NeXTGraphic ";
        appendEscaped(markup, name);
        // An unreadable image has size -1, which is clamped to 0; pixels are treated as points
        // when converted to twips.
        markup += " \\width" + number(twips(std::max(size.width(), 0))) + " \\height" +
                  number(twips(std::max(size.height(), 0))) + "}\\'ac}";
        return markup;
    };
    folder.rtf = RtfWriter(text, reference).write();
    return folder;
}

} // namespace lq
