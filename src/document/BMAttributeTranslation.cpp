/*
 * Translates text attributes between the editor's types and portable archive values. The
 * attributes covered are font, list nesting, background colour, underline style and colour, and
 * image attachments, each with one writer and one reader. Writers build dictionaries, number
 * arrays or integers. Readers check kind and shape, and on anything malformed they log and return
 * nullopt, so only that attribute is dropped and the text itself is kept. List nesting is stored
 * as a chain of dictionaries linked by "parent", which the reader walks with guards for loops and
 * depth. Image files are read from the note's image directory through a cache that the caller
 * keeps for one whole read.
 */
#include "document/BMAttributeTranslation.h"

#include "document/PackageMember.h"
#include "platform/foundation/Log.h"
#include "platform/text/ArchiveAttributes.h"

#include <unordered_set>

using lq::ArchiveValue;
using lq::numbersFrom;
using lq::realArray;
using lq::TextColor;

namespace {

// Lists nested deeper than this are cut to this depth.
constexpr qsizetype kMaxListDepth = 64;
// Points per list level: a depth of 2 gives a head indent of 72.
constexpr double kListIndent = 36.0;
constexpr double kFirstTabStop = 11.0;
constexpr double kTabInterval = 28.0;
// No tab stop at or beyond 340 is added.
constexpr double kTabLimit = 340.0;

// Answers a default-constructed ArchiveValue when valueForKey finds no entry, so callers test kind
// or isNull rather than a pointer.
ArchiveValue entry(const ArchiveValue &dictionary, const QString &key)
{
    const ArchiveValue *found = lq::valueForKey(dictionary.toDictionary(), key);
    return found ? *found : ArchiveValue();
}

} // namespace

ArchiveValue BMFontAttributeFromMac(const lq::TextFont &font)
{
    // The size is narrowed to float in the archive.
    return ArchiveValue::dictionary(
        {{ArchiveValue::string(QStringLiteral("name")), ArchiveValue::string(font.postScriptName)},
         {ArchiveValue::string(QStringLiteral("size")),
          ArchiveValue::real(static_cast<float>(font.pointSize))}});
}

std::optional<lq::TextFont> macFontAttributeFromBM(const ArchiveValue &value)
{
    const ArchiveValue name = entry(value, QStringLiteral("name"));
    const ArchiveValue size = entry(value, QStringLiteral("size"));
    // Both a string name and a numeric size are needed; a font missing either is dropped whole.
    if (name.kind() != ArchiveValue::Kind::String || !size.isNumber()) {
        lq::log(QStringLiteral("A font of the portable text has no name or size; it is left out."));
        return std::nullopt;
    }
    return lq::TextFont{name.toString(), static_cast<float>(size.toReal())};
}

// Each format becomes a dictionary whose "parent" is the one built before it. For textLists ["A",
// "B"], the result is {bulletFormat: B, parent: {bulletFormat: A}}, so the last format sits at the
// top.
std::optional<ArchiveValue> BMTextListAttributeFromMac(const lq::TextParagraphStyle &style)
{
    if (style.textLists.isEmpty())
        return std::nullopt;
    ArchiveValue list;
    for (const QString &format : style.textLists) {
        lq::ArchiveDictionary entries{
            {ArchiveValue::string(QStringLiteral("bulletFormat")), ArchiveValue::string(format)}};
        // Only the first dictionary has no parent.
        if (!list.isNull())
            entries.append({ArchiveValue::string(QStringLiteral("parent")), list});
        list = ArchiveValue::dictionary(entries);
    }
    return list;
}

std::optional<lq::TextParagraphStyle> macTextListAttributeFromBM(const ArchiveValue &value)
{
    QStringList innermostFirst;
    // Keyed by the address that toDictionary returns, so meeting the same dictionary storage a
    // second time stops the walk instead of looping.
    std::unordered_set<const void *> seen;
    for (ArchiveValue list = value; !list.isNull(); list = entry(list, QStringLiteral("parent"))) {
        if (list.kind() != ArchiveValue::Kind::Dictionary) {
            lq::log(QStringLiteral("A list of the portable text is not a dictionary; the list "
                                   "ends there."));
            break;
        }
        if (!seen.insert(&list.toDictionary()).second) {
            lq::log(QStringLiteral("A list of the portable text contains itself; the list ends "
                                   "there."));
            break;
        }
        // At most 64 formats are kept: those nearest the top of the chain. The rest are dropped.
        if (innermostFirst.size() == kMaxListDepth) {
            lq::log(QStringLiteral("Lists of the portable text are nested more than %1 deep; "
                                   "the outer ones are left out.")
                        .arg(kMaxListDepth));
            break;
        }
        innermostFirst.append(entry(list, QStringLiteral("bulletFormat")).toString());
    }
    if (innermostFirst.isEmpty())
        return std::nullopt;
    lq::TextParagraphStyle style = lq::TextParagraphStyle::defaultStyle();
    // Reversed back into the writer's order: the chain {B, parent {A}} gives ["A", "B"].
    style.textLists = QStringList(innermostFirst.rbegin(), innermostFirst.rend());
    addMacTextTabsAndIndentsForDepth(style, style.textLists.size());
    return style;
}

void addMacTextTabsAndIndentsForDepth(lq::TextParagraphStyle &style, qsizetype depth)
{
    // For depth 1: head indent 36, tab stops at 11 and 36, then 56, 84, and so on up to 336. For
    // depth 2: head indent 72, tab stops at 47 and 72, then 84, 112, and so on.
    style.headIndent = kListIndent * static_cast<double>(depth);
    style.tabStops.clear();
    const double first = kFirstTabStop + kListIndent * static_cast<double>(depth - 1);
    const double second = kListIndent * static_cast<double>(depth);
    for (double stop : {first, second}) {
        if (stop < kTabLimit)
            style.tabStops.append(stop);
    }
    // Regular stops start at the first multiple of 28 at or after the second stop: 36 rounds up to
    // 56, and 72 rounds up to 84.
    for (double stop = std::ceil(second / kTabInterval) * kTabInterval; stop < kTabLimit;
         stop += kTabInterval)
        style.tabStops.append(stop);
}

ArchiveValue BMBackgroundColorAttributeFromMac(const TextColor &color)
{
    // Converted to RGB before writing, so the reader can always demand RGB components.
    return realArray(color.toRgb().components());
}

std::optional<TextColor> macBackgroundColorAttributeFromBM(const ArchiveValue &value)
{
    const std::optional<QList<double>> components = numbersFrom(value);
    const std::optional<TextColor> color =
        components ? TextColor::fromComponents(TextColor::Space::Rgb, *components) : std::nullopt;
    if (!color)
        lq::log(QStringLiteral("A background colour of the portable text is not four numbers; "
                               "it is left out."));
    return color;
}

ArchiveValue BMUnderlineStyleAttributeFromMac(int64_t style)
{
    return ArchiveValue::integer(style);
}

std::optional<int64_t> macUnderlineStyleAttributeFromBM(const ArchiveValue &value)
{
    if (!value.isNumber()) {
        lq::log(QStringLiteral("An underline style of the portable text is not a number; it is "
                               "left out."));
        return std::nullopt;
    }
    return value.toInteger();
}

ArchiveValue BMUnderlineColorAttributeFromMac(const TextColor &color)
{
    // Unlike the background colour, the underline colour keeps its own colour space, and the
    // reader recovers the space from the component count.
    return realArray(color.components());
}

std::optional<TextColor> macUnderlineColorAttributeFromBM(const ArchiveValue &value)
{
    const std::optional<QList<double>> components = numbersFrom(value);
    std::optional<TextColor> color;
    if (components) {
        // 2 components are read as grey, 4 as RGB and 5 as CMYK; any other count drops the colour.
        switch (components->size()) {
        case 2:
            color = TextColor::fromComponents(TextColor::Space::Grey, *components);
            break;
        case 4:
            color = TextColor::fromComponents(TextColor::Space::Rgb, *components);
            break;
        case 5:
            color = TextColor::fromComponents(TextColor::Space::Cmyk, *components);
            break;
        default:
            break;
        }
    }
    if (!color)
        lq::log(QStringLiteral("An underline colour of the portable text is not two, four or "
                               "five numbers; it is left out."));
    return color;
}

ArchiveValue BMImageAttachmentAttributeFromMac(const QString &imageName, const QString &imagePath)
{
    return ArchiveValue::dictionary(
        {{ArchiveValue::string(QStringLiteral("imgName")), ArchiveValue::string(imageName)},
         {ArchiveValue::string(QStringLiteral("imgPath")), ArchiveValue::string(imagePath)}});
}

std::optional<lq::TextAttachment>
macImageAttachmentAttributeFromBM(const ArchiveValue &value, const QString &imageDir,
                                  QHash<QString, QByteArray> &filesRead)
{
    // A missing name does not drop the image; it gets the placeholder name and the path decides
    // the rest.
    QString name = entry(value, QStringLiteral("imgName")).toString();
    if (name.isEmpty()) {
        lq::log(QStringLiteral("Internal error, image has no name"));
        name = QStringLiteral("No name.tiff");
    }
    const ArchiveValue pathValue = entry(value, QStringLiteral("imgPath"));
    if (pathValue.kind() != ArchiveValue::Kind::String) {
        lq::log(QStringLiteral("Internal error, image has no path: %1").arg(name));
        return std::nullopt;
    }
    const QString path = pathValue.toString();
    // The path must be a single entry of imageDir; anything containing a slash, ".", "..", a NUL
    // or nothing at all is refused.
    if (!isPlainImageFileName(path)) {
        lq::log(QStringLiteral("The image “%1” has the file name “%2”, which is not a plain file "
                               "name inside the note; it is left out.")
                    .arg(name, path));
        return std::nullopt;
    }
    if (imageDir.isEmpty()) {
        lq::log(QStringLiteral("Failed to find directory with images. Cannot load image %1 at %2")
                    .arg(name, path));
        return std::nullopt;
    }
    // filesRead is shared across the runs of one read, so several runs naming the same file read
    // it once and share its bytes.
    auto known = filesRead.constFind(path);
    if (known == filesRead.constEnd()) {
        const PackageMember file(imageDir, path, PackageMember::kPicture);
        // A PackageMember without bytes carries the error that is logged.
        if (!file.bytes()) {
            lq::log(QStringLiteral("Failed to read image file: %1")
                        .arg(file.error().localizedDescription()));
            return std::nullopt;
        }
        known = filesRead.insert(path, *file.bytes());
    }
    return lq::TextAttachment{*known, name, path};
}

// True only for a non-empty name other than "." or "..", with no slash and no NUL character.
bool isPlainImageFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(u'\0'));
}
