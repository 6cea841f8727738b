#include "platform/foundation/Plist.h"

#include "platform/foundation/ArchivePlistReader.h"

#include <QXmlStreamReader>

#include <limits>
#include <utility>
#include <vector>

namespace lq {
namespace {

// libplist reads and frees nested lists by recursion: deeper ones could overflow the stack.
constexpr int kDeepest = 512;

bool fitsParser(const QByteArray &bytes)
{
    return static_cast<quint64>(bytes.size()) <= std::numeric_limits<uint32_t>::max();
}

// Whether the lists of a binary property list nest at most kDeepest deep and yield no more nodes
// than the bytes hold references: libplist copies a list for each reference to it, so a list
// shared by many would grow without bound.
bool binaryWithinLimits(const QByteArray &bytes)
{
    ArchivePlistReader reader;
    if (!reader.open(bytes))
        return false;
    std::vector<std::pair<uint64_t, int>> pending{{reader.rootObject(), 0}};
    auto nodes = static_cast<uint64_t>(bytes.size());
    while (!pending.empty()) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        ArchivePlistReader::Refs items;
        uint64_t references = 0;
        if (const std::optional<ArchivePlistReader::Refs> array = reader.array(object)) {
            items = *array;
            references = array->count;
        } else if (const std::optional<ArchivePlistReader::Dictionary> dictionary =
                       reader.dictionary(object)) {
            items = dictionary->values;
            references = 2 * dictionary->values.count;
        } else {
            continue;
        }
        if (depth >= kDeepest || references > nodes)
            return false;
        nodes -= references;
        for (uint64_t i = 0; i < items.count; ++i)
            pending.emplace_back(reader.refAt(items, i), depth + 1);
    }
    return true;
}

// Whether the bytes are well-formed XML whose elements nest at most kDeepest lists deep (within
// "plist" and its root).
bool xmlWithinLimits(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kDeepest + 2)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return !xml.hasError();
}

bool startsAsXml(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    text = text.trimmed();
    return text.startsWith("<?xml") || text.startsWith("<!DOCTYPE plist") ||
           text.startsWith("<plist");
}

} // namespace

QByteArray plistToBinary(plist_t root)
{
    char *bytes = nullptr; // plist_to_bin writes nothing unless this starts as null
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    if (!bytes)
        return {};
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

PlistPtr plistFromBinary(const QByteArray &bytes)
{
    if (bytes.size() < 8 || !fitsParser(bytes))
        return nullptr;
    if (!plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size())) ||
        !binaryWithinLimits(bytes))
        return nullptr;
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

PlistPtr plistFromBytes(const QByteArray &bytes)
{
    if (!startsAsXml(bytes))
        return plistFromBinary(bytes);
    if (!fitsParser(bytes) || !xmlWithinLimits(bytes))
        return nullptr;
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

} // namespace lq
