/*
 * Writes the attachment bytes in a text to files in the journal folder, each named by the SHA-256
 * hex digest of its bytes, and empties those bytes in the text, so that records carry only
 * references. m_known maps the address of bytes already written to their digest, so a later
 * takeOut over the same shared data needs no hashing or writing. keepOnly prunes that map and
 * deletes the files it no longer keeps. takeOut writes every picture before it empties any, so a
 * failed write leaves the text as it was.
 */
#include "document/JournalPictures.h"

#include "platform/foundation/FileOperations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

std::optional<QByteArray> JournalPictures::written(const QByteArray &bytes, lq::Error *error)
{
    // A hit needs the same address and the same size.
    const auto known = m_known.find(bytes.constData());
    if (known != m_known.end() && known->second.bytes.size() == bytes.size())
        return known->second.digest;
    // Lowercase hex, 64 characters, as the reader's isDigest expects.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    const QString path = journal::picturePath(m_folder, digest);
    lq::FileOperations &files = lq::FileOperations::current();
    // One left whole by an earlier writer of the folder is used as it is: a file only ever
    // takes its name once it is written.
    if (files.exists(path) && QFileInfo(path).size() != bytes.size())
        files.remove(path, nullptr);
    if (!files.exists(path) && !files.writeFile(path, bytes, error))
        return std::nullopt;
    // insert_or_assign replaces an older entry at the same address.
    m_known.insert_or_assign(bytes.constData(), Known{bytes, digest});
    return digest;
}

bool JournalPictures::takeOut(lq::AttributedString &text, journal::PictureReferences *pictures,
                              lq::Error *error)
{
    // Cleared first, so the references describe only this text.
    pictures->clear();
    std::vector<lq::TextRange> ranges;
    // Ranges are collected here and the text is changed only after the loop, so runs are not
    // modified while they are being iterated and no picture is emptied before all are written.
    for (const auto &run : text.runs()) {
        const lq::TextRange range = run.range;
        if (!run.attributes.attachment || run.attributes.attachment->fileData.isEmpty())
            continue;
        const std::optional<QByteArray> digest =
            written(run.attributes.attachment->fileData, error);
        if (!digest)
            return false;
        pictures->push_back({uint32_t(range.location), uint32_t(range.length), *digest,
                             run.attributes.attachment->fileData.size()});
        ranges.push_back(range);
    }
    // Only fileData is emptied; the attachment stays, so its range still marks the picture when
    // the reader restores it.
    for (const lq::TextRange &range : ranges)
        text.modify(range, [](lq::TextAttributes &attributes) {
            attributes.attachment->fileData = QByteArray();
        });
    return true;
}

void JournalPictures::keepOnly(std::set<QByteArray> kept, const lq::AttributedString &text)
{
    for (const auto &run : text.runs()) {
        if (!run.attributes.attachment)
            continue;
        // A picture the text still shows keeps its digest even when kept lacks it.
        const auto known = m_known.find(run.attributes.attachment->fileData.constData());
        if (known != m_known.end())
            kept.insert(known->second.digest);
    }
    // Entries for digests that are not kept go, releasing their copies of the bytes.
    std::erase_if(m_known,
                  [&kept](const auto &entry) { return !kept.contains(entry.second.digest); });
    const QDir folder(m_folder);
    const QString prefix = QLatin1String(journal::kPictureFilePrefix);
    // Every file whose name starts with the prefix is checked: the part after the prefix must be a
    // kept digest, or the file is removed.
    for (const QString &name :
         folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!kept.contains(name.mid(prefix.size()).toLatin1()))
            lq::FileOperations::current().remove(folder.filePath(name), nullptr);
    }
}
