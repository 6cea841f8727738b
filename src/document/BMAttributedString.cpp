/*
 * Holds a note's text in portable form: an archive-attributed string whose runs carry translated
 * attributes, plus a counter for naming new image files. Building from the editor's text takes two
 * passes. The first collects the image names that the package already keeps, and the second
 * translates each run and records each image as a path, its bytes and whether the stored file
 * already holds those bytes. Reading back rebuilds editor attributes and loads image bytes from an
 * image directory. Archiving writes the string and the counter under a class name that
 * registerArchiveClasses adds once to the coded attributed string's classes, and decoding accepts
 * a plain string, a coded attributed string or nothing.
 */
#include "document/BMAttributedString.h"

#include "document/BMAttributeTranslation.h"
#include "document/PackageMember.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/text/AttributedStringCoding.h"

#include <QFileInfo>

#include <limits>

using lq::ArchiveAttributes;
using lq::ArchiveValue;
using lq::AttributedString;
using lq::TextAttributes;

namespace {

const QString kClassName = QStringLiteral("BMAttributedString");
const QString kMyStringKey = QStringLiteral("myString");
const QString kImageCounterKey = QStringLiteral("imageCounter");
const QString kPastedImageName = QStringLiteral("pasted graphic.tiff");

// Cuts at the first dot, not the last: "image-3.tiff" gives "image-3", and "a.b.png" gives "a".
QString stemOf(const QString &fileName)
{
    const qsizetype dot = fileName.indexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

// Sets only the attributes that are present; a paragraph style without text lists writes no list
// attribute.
ArchiveAttributes portableAttributes(const TextAttributes &attributes)
{
    ArchiveAttributes portable;
    if (attributes.font)
        portable.set(kBMFont, BMFontAttributeFromMac(*attributes.font));
    if (attributes.paragraphStyle) {
        if (const auto list = BMTextListAttributeFromMac(*attributes.paragraphStyle))
            portable.set(kBMTextList, *list);
    }
    if (attributes.backgroundColor)
        portable.set(kBMBackgroundColor,
                     BMBackgroundColorAttributeFromMac(*attributes.backgroundColor));
    if (attributes.underlineStyle)
        portable.set(kBMUnderlineStyle,
                     BMUnderlineStyleAttributeFromMac(*attributes.underlineStyle));
    if (attributes.underlineColor)
        portable.set(kBMUnderlineColor,
                     BMUnderlineColorAttributeFromMac(*attributes.underlineColor));
    return portable;
}

// Declared ahead because the decoder lambda in registerArchiveClasses calls it.
std::shared_ptr<BMAttributedString> decodeBMAttributedString(lq::KeyedUnarchiver &coder);

// Registers the classes of a portable text's archive and answers them.
const lq::ArchiveClasses &registerArchiveClasses()
{
    // Built once per process on first use, so the decoder is registered only once, however often
    // unarchived runs.
    static const lq::ArchiveClasses classes = [] {
        lq::ArchiveClasses names = lq::CodedAttributedString::registerArchiveClasses();
        lq::registerArchiveClass(kClassName, [](lq::KeyedUnarchiver &coder) -> lq::ArchivablePtr {
            return decodeBMAttributedString(coder);
        });
        return names.unite({kClassName});
    }();
    return classes;
}

std::shared_ptr<BMAttributedString> decodeBMAttributedString(lq::KeyedUnarchiver &coder)
{
    const ArchiveValue myString = coder.decodeObject(kMyStringKey);
    const int64_t counter = coder.decodeInt64(kImageCounterKey);
    // Both keys are decoded before the failure check, so a failure in either one stops decoding.
    if (coder.hasFailed())
        return nullptr;
    std::shared_ptr<BMAttributedString> result;
    // Three forms are accepted: a plain string, a coded attributed string, or no value at all,
    // which gives an empty text. Any other kind fails the coder.
    if (myString.kind() == ArchiveValue::Kind::String) {
        result = std::make_shared<BMAttributedString>(myString.toString());
    } else if (const auto coded = lq::attributedStringFromArchiveValue(myString)) {
        result = std::make_shared<BMAttributedString>();
        result->setMyString(*coded);
    } else if (myString.isNull()) {
        result = std::make_shared<BMAttributedString>();
    } else {
        coder.failWithReason(QStringLiteral("The portable text archive holds no text."));
        return nullptr;
    }
    result->setImageNumber(counter);
    return result;
}

} // namespace

BMAttributedString::BMAttributedString(const QString &string) : m_myString(string)
{}

std::shared_ptr<BMAttributedString> BMAttributedString::BMAttributedStringWithMacAttributedString(
    const AttributedString &text, const QString &imageDir, int64_t imageNumber)
{
    auto result = std::make_shared<BMAttributedString>();
    // nextImageFile increments before naming, so the first new image is numbered imageNumber + 1.
    result->m_imageCounter = imageNumber;
    // Names the package keeps are never handed out to new images.
    QSet<QString> keptNames;
    // The first pass runs before any image is named, so kept names are reserved even when they
    // belong to images in later runs.
    for (const AttributedString::Run &run : text.runs()) {
        if (!imageDir.isEmpty() && run.attributes.attachment &&
            isPlainImageFileName(run.attributes.attachment->imagePath)) {
            keptNames.insert(run.attributes.attachment->imagePath);
            // Only the stem is reserved, so a kept "image-5.png" also keeps the counter from
            // issuing "image-5.tiff".
            result->m_usedImageStems.insert(stemOf(run.attributes.attachment->imagePath));
        }
    }
    // The second pass copies each run's text slice with its translated attributes, plus the image
    // attribute when an image could be named.
    for (const AttributedString::Run &run : text.runs()) {
        ArchiveAttributes portable = portableAttributes(run.attributes);
        if (run.attributes.attachment) {
            if (const auto image =
                    result->imageAttribute(*run.attributes.attachment, imageDir, keptNames))
                portable.set(kBMImageAttachment, *image);
        }
        result->m_myString.append(text.string().mid(run.range.location, run.range.length),
                                  portable);
    }
    return result;
}

// Chooses the file name that an attachment gets in the package and records the image in m_images.
// It answers the portable attribute, or nullopt when no name is left.
std::optional<ArchiveValue> BMAttributedString::imageAttribute(const lq::TextAttachment &attachment,
                                                               const QString &imageDir,
                                                               QSet<QString> &keptNames)
{
    QString name = attachment.preferredFileName;
    if (name.isEmpty()) {
        lq::log(QStringLiteral("Failed to get filename of image"));
        name = kPastedImageName;
    }
    QString path;
    bool unchanged = false;
    // Only logs; such a path was never put into keptNames, so the image falls through to a new
    // name below.
    if (!attachment.imagePath.isEmpty() && !isPlainImageFileName(attachment.imagePath))
        lq::log(QStringLiteral("The image “%1” had the file name “%2”, which is not a plain file "
                               "name inside the note; it gets a new name.")
                    .arg(name, attachment.imagePath));
    // remove succeeds only once per name, so when two images share a kept path, the first keeps it
    // and the second gets a new name.
    if (!imageDir.isEmpty() && keptNames.remove(attachment.imagePath)) {
        // The first image of a kept name keeps it.
        path = attachment.imagePath;
        // Linked into the next package only when the stored one holds these very bytes as a
        // file of its own.
        const PackageMember file(imageDir, path, PackageMember::kPicture);
        if (!file.bytes())
            lq::log(QStringLiteral("Image at %1/%2 appears to have disappeared. Recreating")
                        .arg(imageDir, path));
        else
            unchanged = *file.bytes() == attachment.fileData;
    } else {
        // nextImageFile returns an empty stem only when the counter has reached the int64 maximum.
        const QString stem = nextImageFile();
        if (stem.isEmpty()) {
            lq::log(QStringLiteral("Failed to find filename for image %1").arg(name));
            return std::nullopt;
        }
        // QFileInfo takes the part after the last dot, so "photo.jpeg" with stem image-7 gives
        // "image-7.jpeg", and a name without a dot gives a bare stem.
        QString extension = QFileInfo(name).suffix();
        extension.remove(QChar(u'\0'));
        path = extension.isEmpty() ? stem : stem + u'.' + extension;
    }
    m_images.append({path, attachment.fileData, unchanged});
    return BMImageAttachmentAttributeFromMac(name, path);
}

// Example: with the counter at 2 and image-3 already reserved, the call tries image-3, skips it,
// and returns image-4, leaving the counter at 4. Each stem handed out is reserved, so it is never
// issued twice.
QString BMAttributedString::nextImageFile()
{
    while (m_imageCounter < std::numeric_limits<int64_t>::max()) {
        ++m_imageCounter;
        const QString stem = QStringLiteral("image-%1").arg(m_imageCounter);
        if (!m_usedImageStems.contains(stem)) {
            m_usedImageStems.insert(stem);
            return stem;
        }
    }
    return {};
}

AttributedString BMAttributedString::macAttributedStringWithImageDir(const QString &imageDir) const
{
    AttributedString text;
    // One cache for the whole text, so an image file used by several runs is read once.
    QHash<QString, QByteArray> filesRead;
    const QString &string = m_myString.string();
    for (const auto &run : m_myString.runs()) {
        const ArchiveAttributes &portable = run.attributes;
        TextAttributes attributes;
        // Each attribute is translated only when it is present; a malformed one comes back as
        // nullopt and is left unset.
        if (const ArchiveValue font = portable.value(kBMFont); !font.isNull())
            attributes.font = macFontAttributeFromBM(font);
        if (const ArchiveValue list = portable.value(kBMTextList); !list.isNull())
            attributes.paragraphStyle = macTextListAttributeFromBM(list);
        if (const ArchiveValue color = portable.value(kBMBackgroundColor); !color.isNull())
            attributes.backgroundColor = macBackgroundColorAttributeFromBM(color);
        if (const ArchiveValue style = portable.value(kBMUnderlineStyle); !style.isNull())
            attributes.underlineStyle = macUnderlineStyleAttributeFromBM(style);
        if (const ArchiveValue color = portable.value(kBMUnderlineColor); !color.isNull())
            attributes.underlineColor = macUnderlineColorAttributeFromBM(color);
        if (const ArchiveValue image = portable.value(kBMImageAttachment); !image.isNull())
            attributes.attachment = macImageAttachmentAttributeFromBM(image, imageDir, filesRead);
        text.append(string.mid(run.range.location, run.range.length), attributes);
    }
    return text;
}

// Puts each run's stored image path back on the matching attachment of text. A run is skipped when
// its range reaches past the text, when its path is not a plain file name, or when the text has no
// attachment over exactly the same range.
void BMAttributedString::fixUpMacAttributedStringFrom(AttributedString &text,
                                                      const QString & /*imageDir*/) const
{
    for (const auto &run : m_myString.runs()) {
        const ArchiveValue image = run.attributes.value(kBMImageAttachment);
        QString path;
        // Scans the dictionary's entries for the key; a run without an image yields an empty path
        // and is skipped below.
        for (const auto &[key, value] : image.toDictionary()) {
            if (key.toString() == u"imgPath")
                path = value.toString();
        }
        if (path.isEmpty() || run.range.end() > text.length())
            continue;
        if (!isPlainImageFileName(path)) {
            lq::log(QStringLiteral("An image of the portable text has the file name “%1”, which "
                                   "is not a plain file name inside the note; it is left out.")
                        .arg(path));
            continue;
        }
        lq::TextRange textRange;
        // attributesAt also reports the full range of the attribute run found; the path is applied
        // only if that range is the portable run's range.
        const TextAttributes &attributes = text.attributesAt(run.range.location, &textRange);
        if (!attributes.attachment || textRange != run.range)
            continue;
        text.modify(textRange,
                    [&](TextAttributes &changed) { changed.attachment->imagePath = path; });
    }
}

QString BMAttributedString::description() const
{
    QString result = m_myString.string();
    // Example: "Hi (1 runs, image counter 3)".
    result += QStringLiteral(" (%1 runs, image counter %2)")
                  .arg(m_myString.runs().size())
                  .arg(m_imageCounter);
    return result;
}

QStringList BMAttributedString::archiveClassNames() const
{
    return {kClassName};
}

void BMAttributedString::encodeWithCoder(lq::KeyedArchiver &coder) const
{
    coder.encodeObject(kMyStringKey, lq::attributedStringArchiveValue(m_myString));
    coder.encodeInt64(kImageCounterKey, m_imageCounter);
}

QByteArray BMAttributedString::archivedData() const
{
    // Archives a copy of this object, since the archiver takes a shared pointer.
    return lq::KeyedArchiver::archivedData(
        ArchiveValue::object(std::make_shared<BMAttributedString>(*this)));
}

std::shared_ptr<BMAttributedString> BMAttributedString::unarchived(const QByteArray &data,
                                                                   lq::Error *error)
{
    // Passes the registered classes, so only class names known to the coded attributed string,
    // plus this class, can be decoded.
    return lq::KeyedUnarchiver::unarchiveObject<BMAttributedString>(data, registerArchiveClasses(),
                                                                    error);
}
