#include "platform/text/HtmlWriter.h"

#include "platform/text/FaceTraits.h"
#include "platform/text/TextFormats.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lq {

namespace {

constexpr QChar kParagraphEnd = u'\n';
constexpr QChar kLineSeparator = QChar(0x2028);
constexpr QChar kAttachmentCharacter = QChar(0xFFFC);

QString cssColor(const TextColor &color)
{
    const QColor rgb = color.toQColor();
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(rgb.red())
        .arg(rgb.green())
        .arg(rgb.blue())
        .arg(QString::number(rgb.alphaF(), 'f', 3));
}

// The line of an underline as the notes show it: dotted, dashed or solid.
QString underlinePattern(int64_t underlineStyle)
{
    switch (text_formats::displayUnderlineStyle(underlineStyle)) {
    case QTextCharFormat::DotLine:
        return QStringLiteral(" dotted");
    case QTextCharFormat::DashUnderline:
    case QTextCharFormat::DashDotLine:
    case QTextCharFormat::DashDotDotLine:
        return QStringLiteral(" dashed");
    default:
        return {};
    }
}

// The family, size, weight and slant of a font as CSS.
QString fontStyle(const TextFont &font)
{
    const FaceTraits face = faceTraits(font);
    // A family name of a hostile note must not end the style element or its rule.
    static const QRegularExpression unsafe(QStringLiteral("[^\\w .-]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString style =
        QStringLiteral("font-family: \"%1\"; font-size: %2pt;")
            .arg(QString(face.family).remove(unsafe), QString::number(font.pointSize, 'f', 1));
    if (face.weight != QFont::Normal)
        style += QStringLiteral(" font-weight: %1;").arg(face.weight);
    if (face.slant == FaceTraits::Slant::Italic)
        style += QStringLiteral(" font-style: italic;");
    else if (face.slant == FaceTraits::Slant::Oblique)
        style += QStringLiteral(" font-style: oblique;");
    return style;
}

QString characterStyle(const TextAttributes &attributes)
{
    QString style;
    if (attributes.font)
        style += fontStyle(*attributes.font);
    if (attributes.foregroundColor)
        style += QStringLiteral(" color: %1;").arg(cssColor(*attributes.foregroundColor));
    if (attributes.backgroundColor)
        style +=
            QStringLiteral(" background-color: %1;").arg(cssColor(*attributes.backgroundColor));
    if (attributes.underlineStyle.value_or(0) != 0) {
        style += QStringLiteral(" text-decoration: underline%1%2;")
                     .arg(underlinePattern(*attributes.underlineStyle),
                          attributes.underlineColor
                              ? QLatin1Char(' ') + cssColor(*attributes.underlineColor)
                              : QString());
    }
    return style.trimmed();
}

QString points(double value)
{
    return QString::number(value, 'f', 1) + QLatin1String("pt");
}

// A paragraph in the note's default font (that of text with none set), with its hanging indent
// and alignment; tabs past those that open a line (see TabBoxes) fall on the default stops.
QString paragraphStyle(const TextAttributes &attributes, const QString &defaultFontStyle)
{
    QString style = defaultFontStyle;
    style += QStringLiteral(" tab-size: %1;")
                 .arg(points(TextParagraphStyle::defaultStyle().tabStops.first()));
    if (!attributes.paragraphStyle)
        return style.trimmed();
    const TextParagraphStyle &paragraph = *attributes.paragraphStyle;
    if (paragraph.headIndent != 0.0 && std::isfinite(paragraph.headIndent))
        style += QStringLiteral(" padding-left: %1; text-indent: -%1;")
                     .arg(points(paragraph.headIndent));
    switch (paragraph.alignment) {
    case TextParagraphStyle::Alignment::Right:
        style += QStringLiteral(" text-align: right;");
        break;
    case TextParagraphStyle::Alignment::Center:
        style += QStringLiteral(" text-align: center;");
        break;
    case TextParagraphStyle::Alignment::Justified:
        style += QStringLiteral(" text-align: justify;");
        break;
    default:
        break;
    }
    return style.trimmed();
}

// The tabs that open a line of a paragraph, each in a box reaching from where the line is to the
// next tab stop, and the item marker after them in a box reaching to the stop after that: a list
// item ("\t•\tText") lines up at its stops. Where a line starts is known (0 on the first line,
// the head indent after a line separator); after text of its own width it is not, so a later
// tab is left to the paragraph's even stops.
class TabBoxes
{
public:
    struct Box
    {
        qsizetype from;
        qsizetype to; // just after the tab
        double width;
    };

    TabBoxes(QStringView string, qsizetype start, qsizetype end,
             const std::optional<TextParagraphStyle> &style)
    {
        const TextParagraphStyle paragraph = style.value_or(TextParagraphStyle::defaultStyle());
        // A note's numbers are taken as they were stored: some may be no number at all.
        QList<double> stops;
        std::copy_if(paragraph.tabStops.cbegin(), paragraph.tabStops.cend(),
                     std::back_inserter(stops), [](double stop) { return std::isfinite(stop); });
        std::sort(stops.begin(), stops.end());
        const double headIndent = std::isfinite(paragraph.headIndent) ? paragraph.headIndent : 0.0;
        double x = 0.0;
        bool opening = true;   // nothing but boxed tabs since the line began
        bool afterTab = false; // a boxed tab came before: what follows is a marker
        qsizetype segment = start;
        for (qsizetype i = start; i < end; ++i) {
            if (string[i] == kLineSeparator) {
                x = headIndent;
                opening = true;
                afterTab = false;
                segment = i + 1;
                continue;
            }
            if (string[i] != u'\t')
                continue;
            const bool empty = i == segment;
            const auto stop = std::upper_bound(stops.cbegin(), stops.cend(), x);
            if (opening && stop != stops.cend() && (empty || afterTab)) {
                m_boxes.append({segment, i + 1, *stop - x});
                x = *stop;
                afterTab = true;
            }
            opening = opening && empty;
            segment = i + 1;
        }
    }

    const QList<Box> &boxes() const { return m_boxes; }

private:
    QList<Box> m_boxes;
};

// Classes named after the order their styles first appear in.
class StyleSheet
{
public:
    QString classFor(const QString &prefix, const QString &style)
    {
        if (style.isEmpty())
            return {};
        const QString key = prefix + style;
        auto found = m_classes.constFind(key);
        if (found == m_classes.constEnd()) {
            const QString name = prefix + QString::number(m_rules.size());
            m_rules.append(QStringLiteral(".%1 { %2 }\n").arg(name, style));
            found = m_classes.insert(key, name);
        }
        return QStringLiteral(" class=\"%1\"").arg(*found);
    }
    QString rules() const { return m_rules.join(QString()); }

private:
    QMap<QString, QString> m_classes;
    QStringList m_rules;
};

bool browserShows(const QString &suffix)
{
    static const QStringList shown{QStringLiteral("png"),  QStringLiteral("jpg"),
                                   QStringLiteral("jpeg"), QStringLiteral("gif"),
                                   QStringLiteral("svg"),  QStringLiteral("webp")};
    return shown.contains(suffix.toLower());
}

HtmlWriter::File imageFile(const TextAttachment &attachment, int number)
{
    QString suffix = QFileInfo(attachment.preferredFileName).suffix();
    QByteArray data = attachment.fileData;
    if (!browserShows(suffix)) {
        QImage image;
        image.loadFromData(attachment.fileData);
        QBuffer buffer(&data);
        data.clear();
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        suffix = QStringLiteral("png");
    }
    return {QStringLiteral("image-%1.%2").arg(number).arg(suffix.toLower()), data};
}

// The paragraphs of a text as the children of a body, with the style sheet they use and their
// images.
class PageBody
{
public:
    PageBody(const AttributedString &text, const std::optional<TextFont> &defaultFont)
        : m_text(text), m_defaultFontStyle(defaultFont ? fontStyle(*defaultFont) : QString())
    {}

    void writeParagraph(qsizetype start, qsizetype end)
    {
        const TextAttributes &first = m_text.attributesAt(start);
        m_body += QStringLiteral("<p%1>").arg(
            m_styles.classFor(QStringLiteral("p"), paragraphStyle(first, m_defaultFontStyle)));
        if (start == end)
            m_body += QStringLiteral("<br/>");
        const TabBoxes tabs(m_text.string(), start, end, first.paragraphStyle);
        auto box = tabs.boxes().cbegin();
        qsizetype at = start;
        while (at < end) {
            if (box != tabs.boxes().cend() && at == box->from)
                m_body += QStringLiteral("<span%1>")
                              .arg(m_styles.classFor(
                                  QStringLiteral("t"),
                                  QStringLiteral("display: inline-block; min-width: %1; "
                                                 "text-indent: 0; tab-size: 0;")
                                      .arg(points(box->width))));
            TextRange run;
            const TextAttributes &attributes = m_text.attributesAt(at, &run);
            qsizetype pieceEnd = std::min(run.end(), end);
            if (box != tabs.boxes().cend())
                pieceEnd = std::min(pieceEnd, at < box->from ? box->from : box->to);
            writeRunPiece(at, pieceEnd, attributes);
            at = pieceEnd;
            if (box != tabs.boxes().cend() && at == box->to) {
                m_body += QStringLiteral("</span>");
                ++box;
            }
        }
        m_body += QStringLiteral("</p>");
    }

    HtmlWriter::Page page() const
    {
        const QString html =
            QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/>\n"
                           "<style type=\"text/css\">\n%1</style>\n</head><body>%2"
                           "</body></html>\n")
                .arg(m_styles.rules(), m_body);
        return {html.toUtf8(), m_files};
    }

private:
    void writeRunPiece(qsizetype from, qsizetype to, const TextAttributes &attributes)
    {
        QString content;
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = m_text.string().at(i);
            if (c == kLineSeparator) {
                content += QStringLiteral("<br/>");
            } else if (c == kAttachmentCharacter && attributes.attachment) {
                m_files.append(imageFile(*attributes.attachment, int(m_files.size()) + 1));
                content += QStringLiteral("<img src=\"file:///%1\"/>")
                               .arg(HtmlWriter::escaped(m_files.last().name));
            } else {
                content += HtmlWriter::escaped(QString(c));
            }
        }
        const QString classAttribute =
            m_styles.classFor(QStringLiteral("s"), characterStyle(attributes));
        m_body += classAttribute.isEmpty()
                      ? content
                      : QStringLiteral("<span%1>%2</span>").arg(classAttribute, content);
    }

    const AttributedString &m_text;
    const QString m_defaultFontStyle;
    StyleSheet m_styles;
    QString m_body;
    QList<HtmlWriter::File> m_files;
};

} // namespace

QString HtmlWriter::escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;"));
}

HtmlWriter::Page HtmlWriter::write(const AttributedString &text,
                                   const std::optional<TextFont> &defaultFont)
{
    PageBody body(text, defaultFont);
    const QString &string = text.string();
    qsizetype paragraphStart = 0;
    while (paragraphStart <= string.size()) {
        qsizetype paragraphEnd = string.indexOf(kParagraphEnd, paragraphStart);
        if (paragraphEnd < 0)
            paragraphEnd = string.size();
        if (paragraphEnd == string.size() && paragraphStart == paragraphEnd && paragraphStart > 0)
            break; // no empty paragraph after a final paragraph end
        body.writeParagraph(paragraphStart, paragraphEnd);
        paragraphStart = paragraphEnd + 1;
    }
    return body.page();
}

} // namespace lq
