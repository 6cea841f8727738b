/*
 * Exports a note as a web page whose characters are linked to the moments they were typed.
 * HtmlWriter writes the text into the folder, with characters libxml2 cannot carry replaced, and
 * libxml2 reads the page back. noteTextFromDoc() wraps each visible body character in a numbered
 * link, and fixUpEventsForChar() matches each link, in order, to a character of inputString,
 * storing its stamp in m_linkStamps. filledTemplate() then fills the template, using
 * eventsJSArray() to list those key stamps by link number together with the slide stamps, and
 * index.html is overwritten. noteTextFromDoc() must therefore run before filledTemplate(), as
 * exportToFile() does.
 */
#include "document/LumaHTMLExporter.h"

#include "model/WrenEvents.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/HtmlWriter.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Stand in for a media block in the template when the note has nothing of that kind.
const QString kNoVideo = QStringLiteral("<p class=\"nomedia\">No video</p>");
const QString kNoAudio = QStringLiteral("<p class=\"nomedia\">No audio</p>");
const QString kNoSlides = QStringLiteral("<p class=\"nomedia\">No slides</p>");
const QString kSlidesBlock = QStringLiteral(
    "<a id=\"slideslink\" href=\"slides/fullsize/1.png\" target=\"_blank\"><img id=\"slides\" "
    "src=\"slides/1.png\" width=\"243\" height=\"183\" /></a>\n<form id=\"slidescontrols\" "
    "action=\"javascript:slideNumFieldChanged()\">Jump to <input id=\"slidenum\" type=\"text\" "
    "size=\"3\" value=\"1\" /></form>");

// The codes passed here (1, 2, 4, 5, 6, 7) tell the failure points of exportToFile() apart within
// the exporter's error domain.
lq::Error exportingError(int code, const QString &description)
{
    return lq::Error(QLatin1String(LumaHTMLExporter::kErrorDomain), code, description);
}

struct XPathResult
{
    // Both pointers free their libxml2 object when the result goes out of scope.
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context{nullptr,
                                                                             xmlXPathFreeContext};
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> object{nullptr,
                                                                          xmlXPathFreeObject};
    // Zero when the context or evaluation failed, or when the result is not a node set, so callers
    // can loop on count() without other checks.
    int count() const { return object && object->nodesetval ? object->nodesetval->nodeNr : 0; }
    // Valid only for i below count().
    xmlNode *node(int i) const { return object->nodesetval->nodeTab[i]; }
};

// The nodes path finds from node (the root element when null).
XPathResult evaluate(xmlDoc *doc, const char *path, xmlNode *from = nullptr)
{
    XPathResult result;
    result.context.reset(xmlXPathNewContext(doc));
    if (!result.context)
        return result;
    // Relative paths such as "head" and "body" are therefore looked up among the root element's
    // children.
    result.context->node = from ? from : xmlDocGetRootElement(doc);
    result.object.reset(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(path), result.context.get()));
    return result;
}

// A node's XML text (or its HTML text, for style elements whose rules XML would wrap), UTF-8
// kept as it is (not as character references), not indented.
QString xmlText(xmlNode *node, xmlSaveOption form = XML_SAVE_AS_XML)
{
    // The buffer is freed on every path, including when the save context cannot be made.
    xmlBuffer *buffer = xmlBufferCreate();
    // XML_SAVE_NO_DECL keeps a declaration out of each serialized node.
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | form);
    if (!save) {
        xmlBufferFree(buffer);
        return {};
    }
    xmlSaveTree(save, node);
    xmlSaveClose(save);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                                           xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return text;
}

// libxml2 cannot carry every character a note may hold (control characters, U+FFFE, U+FFFF,
// lone surrogates): those pass through it as U+FFFD and are taken back from the note's text.
constexpr QChar kStandIn = QChar::ReplacementCharacter;

// Tab and newline pass through as they are. Other characters below 0x20, a high surrogate with no
// low one after it, a low surrogate with no high one before it, and U+FFFE or U+FFFF are replaced.
bool needsStandIn(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.unicode() < 0x20)
        return c != u'\t' && c != u'\n';
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return c.unicode() >= 0xFFFE;
}

// Each replaced unit takes the place of exactly one unit, so the string keeps its length and the
// runs still line up with it.
lq::AttributedString withStandIns(const lq::AttributedString &text)
{
    QString string = text.string();
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (needsStandIn(text.string(), i))
            string[i] = kStandIn;
    }
    return lq::AttributedString(string, text.runs());
}

// How the page shows a character of the note that went through libxml2 as its stand-in: a NUL
// as nothing, a lone surrogate as U+FFFD, others as character references.
QString standInShown(QChar c)
{
    // For example a U+0007 in the note is shown as "&#7;", while a NUL adds nothing to the link.
    if (c.isNull())
        return {};
    if (c.isSurrogate())
        return QString(kStandIn);
    return QStringLiteral("&#%1;").arg(c.unicode());
}

// Characters the page shows as markup rather than as a link: paragraph ends, line separators
// and images.
bool isShownAsMarkup(QChar c)
{
    return c == u'\n' || c == QChar(0x2028) || c == QChar(0xFFFC);
}

// The character an entity libxml2 writes stands for; none for an entity it does not know.
std::optional<QString> entityCharacter(const QString &entity)
{
    // The leading '&' and trailing ';' are stripped: "&#x41;" gives "#x41" and code 0x41, while
    // "&amp;" gives "amp", which is looked up in libxml2's HTML entity table.
    const QString name = entity.mid(1, entity.size() - 2);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // A number that does not parse, or one above the last Unicode code point, is treated as
        // unknown.
        if (!ok || code > 0x10FFFF)
            return std::nullopt;
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    const htmlEntityDesc *known =
        htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.toLatin1().constData()));
    if (!known)
        return std::nullopt;
    const char32_t character = known->value;
    return QString::fromUcs4(&character, 1);
}

bool isWhiteSpace(const QString &text)
{
    // Also true for an empty string.
    return text.trimmed().isEmpty();
}

QString characterLink(int32_t link, const QString &character)
{
    // The link number appears both in the click handler's argument and in the span's id, so the
    // page's scripts and the stamps array can find a character by its number.
    return QStringLiteral(
               "<a href=\"javascript:charClicked(%1);\"><span id=\"char%1\">%2</span></a>")
        .arg(link)
        .arg(character);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only when the file opened and every byte was written; an existing file is truncated.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

bool LumaHTMLExporter::exportToFile(const QString &folder, lq::Error *error)
{
    if (!inputString) {
        lq::setError(error, exportingError(1, QStringLiteral("Program error: trying to export HTML "
                                                             "without setting an input string.")));
        return false;
    }
    const lq::HtmlWriter::Page page =
        lq::HtmlWriter::write(withStandIns(*inputString), defaultFont);
    const QString pagePath = QDir(folder).filePath(QStringLiteral("index.html"));
    // The && chain stops at the first failure, so later files are not attempted once one write has
    // failed.
    bool written = QDir().mkpath(folder) && writeFile(pagePath, page.html);
    for (const lq::HtmlWriter::File &file : page.files)
        written = written && writeFile(QDir(folder).filePath(file.name), file.data);
    if (!written) {
        lq::setError(error, exportingError(2, QStringLiteral("Failed to write to %1").arg(folder)));
        return false;
    }

    // NONET keeps the parser from fetching anything over the network, and the other two flags stop
    // libxml2 from reporting parse problems on its own.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadFile(QFile::encodeName(pagePath).constData(), "UTF-8",
                     HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
        xmlFreeDoc);
    if (!doc) {
        // The message of libxml2's last error is added when there is one; otherwise the
        // description ends after the colon.
        const xmlError *cause = xmlGetLastError();
        lq::setError(error,
                     exportingError(4, QStringLiteral("Failed to create valid HTML: %1")
                                           .arg(cause ? QString::fromUtf8(cause->message).trimmed()
                                                      : QString())));
        return false;
    }
    // Has to run on the parsed tree before the body is serialized into the linked text.
    fixImgTags(doc.get());

    QFile templateFile(lq::Bundle::resourcePath(QStringLiteral("web/export_template.html")));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        lq::setError(error, exportingError(5, QStringLiteral("Program error: Failed to load "
                                                             "template: %1")
                                                  .arg(templateFile.errorString())));
        return false;
    }
    const QString pageTemplate = QString::fromUtf8(templateFile.readAll());

    // Resets and fills m_linkStamps, which eventsJSArray() reads inside filledTemplate() below, so
    // this call has to come first.
    const std::optional<QString> text = noteTextFromDoc(doc.get());
    if (!text) {
        lq::setError(error, exportingError(7, QStringLiteral("Failed to create valid HTML text")));
        return false;
    }
    // Overwrites the index.html that HtmlWriter wrote; the files written beside it stay.
    QFile out(pagePath);
    const QByteArray result =
        filledTemplate(pageTemplate, noteStyleFromDoc(doc.get()), *text).toUtf8();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(result) != result.size()) {
        lq::setError(error, exportingError(6, QStringLiteral("Failed to write HTML to %1: %2")
                                                  .arg(pagePath, out.errorString())));
        return false;
    }
    return true;
}

QString LumaHTMLExporter::filledTemplate(QString page, const QString &style,
                                         const QString &text) const
{
    using lq::HtmlWriter;
    // The note's text is put in last, so placeholder-like text in a note is never replaced. The
    // title and author are escaped before insertion, which keeps their markup from matching a
    // later placeholder too.
    page.replace(QLatin1String("/* %timestamps% */"), eventsJSArray());
    enableDisableMediaInTemplate(page);
    page.replace(QLatin1String("<!-- %extrastyle% -->"), style);
    page.replace(QLatin1String("<!-- %slidesimg% -->"), hasSlides ? kSlidesBlock : kNoSlides);
    page.replace(QLatin1String("/* %numberOfSlides% */"),
                 hasSlides ? QStringLiteral("var numberOfSlides = %1").arg(numberOfSlides)
                           : QString());
    page.replace(QLatin1String("/* %noMovie% */"), hasAudio || hasVideo
                                                       ? QStringLiteral("var noMovie = false")
                                                       : QStringLiteral("var noMovie = true"));
    page.replace(QLatin1String("<!-- %title% -->"), HtmlWriter::escaped(title));
    // The same key under which the sharing settings store the author's name; an empty name leaves
    // the byline blank.
    const QString author =
        lq::UserDefaults::standard().stringForKey(QStringLiteral("defaultShareAuthorName"));
    page.replace(QLatin1String("<!-- %author% -->"),
                 author.isEmpty() ? QString()
                                  : QStringLiteral("By %1").arg(HtmlWriter::escaped(author)));
    page.replace(QLatin1String("<!-- %takendate% -->"), HtmlWriter::escaped(takenDateString));
    // The count comes from the length of inputString, not from the number of links.
    page.replace(QLatin1String("<!-- %numcharacters% -->"), QString::number(inputString->length()));
    page.replace(QLatin1String("<!-- %recordedlength% -->"),
                 HtmlWriter::escaped(recordedLengthString));
    // The file name is percent-encoded for the href and then HTML-escaped; without origFilename
    // the download link is left out.
    const QString link =
        origFilename ? QStringLiteral("<a href=\"%1\">Download the Master Luma Quill File</a>")
                           .arg(HtmlWriter::escaped(
                               QString::fromLatin1(QUrl::toPercentEncoding(*origFilename))))
                     : QString();
    page.replace(QLatin1String("<!-- %originallink% -->"), link);
    page.replace(QLatin1String("<!-- %textview% -->"), text);
    return page;
}

void LumaHTMLExporter::enableDisableMediaInTemplate(QString &page) const
{
    const QLatin1String end("-->");
    for (const QLatin1String marker :
         {QLatin1String("<!--forvideo"), QLatin1String("<!--foraudio")}) {
        const bool video = marker == QLatin1String("<!--forvideo");
        qsizetype at = 0;
        // Whatever lies between the marker and the next "-->" is kept as markup, which uncomments
        // it. With neither audio nor video it is swapped for the "No video" or "No audio"
        // paragraph, and with audio only, "No video" goes before each video block.
        while ((at = page.indexOf(marker, at)) >= 0) {
            const qsizetype close = page.indexOf(end, at + marker.size());
            // A marker with no closing "-->" after it ends the handling of that marker.
            if (close < 0)
                break;
            QString block = page.mid(at + marker.size(), close - at - marker.size());
            if (!hasAudio && !hasVideo)
                block = video ? kNoVideo : kNoAudio;
            else if (video && hasAudio && !hasVideo)
                block.prepend(kNoVideo);
            page.replace(at, close + end.size() - at, block);
            // Scanning resumes after the inserted block, so text that was just put in is not
            // searched again.
            at += block.size();
        }
    }
}

void LumaHTMLExporter::fixImgTags(xmlDoc *doc)
{
    const XPathResult images = evaluate(doc, "//img");
    for (int i = 0; i < images.count(); ++i) {
        xmlNode *image = images.node(i);
        xmlChar *source = xmlGetProp(image, reinterpret_cast<const xmlChar *>("src"));
        if (!source)
            continue;
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(source));
        xmlFree(source);
        if (value.startsWith(QLatin1String("file://")))
            xmlSetProp(image, reinterpret_cast<const xmlChar *>("src"),
                       reinterpret_cast<const xmlChar *>(
                           (QLatin1Char('.') + value.mid(7)).toUtf8().constData()));
    }
}

QString LumaHTMLExporter::noteStyleFromDoc(xmlDoc *doc)
{
    const XPathResult heads = evaluate(doc, "head");
    // A null object means the path could not be evaluated at all, which is logged apart from a
    // wrong count.
    if (!heads.object) {
        lq::log(QStringLiteral("Program error: could not find <head>: %1\n")
                    .arg(QStringLiteral("the path could not be evaluated")));
        return {};
    }
    // Anything other than exactly one head is logged, and the page then gets no extra style.
    if (heads.count() != 1) {
        lq::log(QStringLiteral("Program error: expected to find 1 <head> but found %1\n")
                    .arg(heads.count()));
        return {};
    }
    QString styles;
    const XPathResult found = evaluate(doc, "style", heads.node(0));
    // The head's style elements are joined, each followed by a newline, for the extrastyle
    // placeholder.
    for (int i = 0; i < found.count(); ++i)
        styles += xmlText(found.node(i), XML_SAVE_AS_HTML) + QLatin1Char('\n');
    return styles;
}

std::optional<QString> LumaHTMLExporter::specialCharFromString(const QString &string)
{
    if (!string.startsWith(u'&'))
        return std::nullopt;
    // The entity runs to the first ';'. The caller passes at most 16 characters, so a longer
    // entity is not found, and its '&' is then handled as a character of its own.
    const qsizetype end = string.indexOf(u';');
    if (end < 0)
        return std::nullopt;
    return string.left(end + 1);
}

std::optional<QString> LumaHTMLExporter::noteTextFromDoc(xmlDoc *doc)
{
    // Matching starts before the note's first character, and each link adds one entry, so link n's
    // stamp is m_linkStamps[n].
    lastProcessedInputChar = -1;
    m_linkStamps.clear();
    int32_t link = 0;
    QString output;
    const XPathResult bodies = evaluate(doc, "body");
    // Without a body nothing can be linked, and the export fails.
    if (bodies.count() == 0)
        return std::nullopt;
    for (xmlNode *child = bodies.node(0)->children; child; child = child->next) {
        // Each top-level body node is serialized and scanned on its own. The output gets a newline
        // after each node, which keeps the page's line structure but does not become a link.
        const QString text = xmlText(child);
        QString buffer;
        // Each character grows into a link of several dozen characters, so room is reserved up
        // front to avoid repeated growth.
        buffer.reserve(text.size() * 64);
        bool inTag = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // Everything up to and including the closing '>' of a tag is copied unchanged and
            // never linked.
            if (inTag) {
                buffer += c;
                inTag = c != u'>';
                continue;
            }
            if (c == u'<') {
                // A br tag is copied through the first '>' after its slash, or to the end of the
                // node when it has none; the loop then goes on after it.
                if (text.mid(i + 1, 2) == QLatin1String("br")) {
                    const qsizetype slash = text.indexOf(u'/', i);
                    const qsizetype close = slash < 0 ? -1 : text.indexOf(u'>', slash);
                    const qsizetype last = close < 0 ? text.size() - 1 : close;
                    buffer += text.mid(i, last - i + 1);
                    i = last;
                } else {
                    buffer += c;
                    inTag = true;
                }
                continue;
            }
            // character is matched with the text, shown goes into the link.
            QString character(c);
            QString shown = character;
            qsizetype consumed = 1;
            // An entity libxml2 wrote is matched against the note as the character it stands for,
            // and shown in the link as the entity itself. An unknown entity falls back to a lone
            // '&'.
            if (c == u'&') {
                const std::optional<QString> entity = specialCharFromString(text.mid(i, 16));
                if (const std::optional<QString> stands =
                        entity ? entityCharacter(*entity) : std::nullopt) {
                    character = *stands;
                    shown = *entity;
                    consumed = entity->size();
                }
            } else if (c.isHighSurrogate() && i + 1 < text.size() &&
                       text.at(i + 1).isLowSurrogate()) {
                // A surrogate pair forms one link and is matched as two units.
                character = shown = text.mid(i, 2);
                consumed = 2;
            }
            // The link must find its place in the note before it is written; a character that
            // cannot be placed fails the whole text.
            if (!fixUpEventsForChar(character))
                return std::nullopt;
            if (c == kStandIn) {
                const QChar original = inputString->string().at(lastProcessedInputChar);
                if (original != kStandIn)
                    shown = standInShown(original);
            }
            buffer += characterLink(link, shown);
            ++link;
            i += consumed - 1;
        }
        output += buffer + QLatin1Char('\n');
    }
    return output;
}

WrenTimeStampPtr LumaHTMLExporter::stampOfInputCharacter(qsizetype index) const
{
    // Stamps are looked up by the character's index in keyEvents; a missing, out-of-range, null or
    // empty stamp gives null, and the link then has no moment.
    if (!inputEvents || index < 0 || size_t(index) >= inputEvents->keyEvents().size())
        return nullptr;
    const WrenTimeStampPtr &stamp = inputEvents->keyEvents()[size_t(index)];
    return stamp && !stamp->isEmpty() ? stamp : nullptr;
}

bool LumaHTMLExporter::fixUpEventsForChar(const QString &character)
{
    const QString &input = inputString->string();
    const qsizetype length = input.size();
    const bool white = isWhiteSpace(character);
    // With the note's characters used up, trailing white space from the page is linked without a
    // stamp, while any other character is an error.
    if (lastProcessedInputChar >= length - 1) {
        if (!white) {
            lq::log(QStringLiteral("Error processing text when exporting: character %1 exists "
                                   "beyond last character.\n")
                        .arg(character));
            return false;
        }
        m_linkStamps.push_back(nullptr);
        return true;
    }
    if (white) {
        // White space in the page counts as the note's own only when the next note character, past
        // paragraph ends, line separators and images, is a space. For note "ab" with 'a' matched,
        // a newline from the page finds 'b', so it gets a null stamp and does not advance.
        qsizetype next = lastProcessedInputChar + 1;
        while (next < length && isShownAsMarkup(input.at(next)))
            ++next;
        if (next == length || !input.at(next).isSpace()) {
            // White space the HTML adds has no moment of its own.
            m_linkStamps.push_back(nullptr);
            return true;
        }
    }
    ++lastProcessedInputChar;
    while (true) {
        const QString candidate = input.mid(lastProcessedInputChar, character.size());
        const QChar first = input.at(lastProcessedInputChar);
        if (candidate == character || (white && first.isSpace() && !isShownAsMarkup(first)) ||
            (character == kStandIn && needsStandIn(input, lastProcessedInputChar))) {
            m_linkStamps.push_back(stampOfInputCharacter(lastProcessedInputChar));
            // Both units of a surrogate pair are in this link.
            lastProcessedInputChar += int32_t(character.size()) - 1;
            return true;
        }
        // Running past the note's end means the page holds a character the note does not, and the
        // export fails.
        if (++lastProcessedInputChar >= length) {
            lq::log(QStringLiteral("Error processing text when exporting: failed to find "
                                   "character %1.\n")
                        .arg(character));
            return false;
        }
    }
}

QString LumaHTMLExporter::eventsJSArray() const
{
    struct Line
    {
        size_t order;
        int64_t index;
        double time;
        bool slide;
    };
    std::vector<Line> lines;
    if (inputEvents) {
        // Maps each stamp to its position on the timeline, so lines can be sorted into the order
        // the events happened.
        std::unordered_map<const WrenTimeStamp *, size_t> order;
        const EventTimeline &events = inputEvents->getEvents();
        for (size_t i = 0; i < events.size(); ++i) {
            const WrenTimeStampPtr &stamp = events[i];
            order.emplace(stamp.get(), i);
            // A slide line carries the stamp's own index, while a key line below carries its link
            // number.
            if (stamp->type() == WrenTimeStampTypeSlide)
                lines.push_back({i, int64_t(stamp->index()), stamp->offset(), true});
        }
        for (size_t link = 0; link < m_linkStamps.size(); ++link) {
            const WrenTimeStampPtr &stamp = m_linkStamps[link];
            // Links with no stamp, or with one that is not on the timeline, get no line.
            const auto found = stamp ? order.find(stamp.get()) : order.end();
            if (found != order.end())
                lines.push_back({found->second, int64_t(link), stamp->offset(), false});
        }
        std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
            // Ordered by timeline position, and by index for entries that share one.
            return a.order != b.order ? a.order < b.order : a.index < b.index;
        });
    }
    QString array = QStringLiteral("var timestamps = [\n");
    array.reserve(qsizetype(lines.size()) * 48 + 32);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        // Times are written with six decimals, and every entry but the last is followed by a
        // comma.
        array += QStringLiteral("{\"time\": %1, \"index\": %2, \"type\": %3}%4")
                     .arg(QString::number(line.time, 'f', 6))
                     .arg(line.index)
                     .arg(line.slide ? QLatin1String("SLIDE") : QLatin1String("KEY"))
                     .arg(i + 1 < lines.size() ? QLatin1String(",\n") : QLatin1String("\n"));
    }
    array += QStringLiteral("];\n");
    return array;
}
