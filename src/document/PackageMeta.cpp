/*
 * Reads and writes the note package's "meta" member as a keyed archive holding one dictionary.
 * Each field of PackageMeta is optional and maps to one fixed key; archivedData writes only the
 * fields that are set, in a fixed order. unarchived walks the dictionary and accepts a known key
 * only when its value has the expected kind. A known key with the wrong kind is logged and
 * skipped, and an unknown key is skipped without a log. Before saving, setNeedsImages and
 * nameNewSave fill in the version fields and a fresh save identifier.
 */
#include "document/PackageMeta.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <QUuid>

namespace {

using lq::ArchiveValue;
using Kind = lq::ArchiveValue::Kind;

// Called only for one of the known keys whose value failed its kind check.
void logWrongType(const QString &key)
{
    lq::log(QStringLiteral("The note's settings hold a value of the wrong type under \"%1\"; it "
                           "is ignored.\n")
                .arg(key));
}

} // namespace

void PackageMeta::setNeedsImages(bool images)
{
    // Images raise both minimum versions together; the literal strings are written out as they
    // stand.
    minVersionCanRead = images ? QStringLiteral("3.1") : QStringLiteral("1.1");
    miniOSVersionCanRead = images ? QStringLiteral("2.1") : QStringLiteral("0.0");
}

void PackageMeta::nameNewSave()
{
    // WithoutBraces gives the bare 36-character form, which is the string stored under the key.
    saveIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray PackageMeta::archivedData() const
{
    lq::ArchiveDictionary entries;
    // The entries keep the order they were appended in, so the archive's key order follows the
    // sequence of checks below.
    const auto add = [&entries](const char *key, ArchiveValue value) {
        entries.append({ArchiveValue::string(QLatin1String(key)), std::move(value)});
    };
    if (winFrame)
        add(kWinFrame, ArchiveValue::string(*winFrame));
    if (playbackMode)
        add(kPlaybackMode, ArchiveValue::integer(*playbackMode));
    if (recControllerState)
        add(kRecControllerState, ArchiveValue::dictionary(*recControllerState));
    if (minVersionCanRead)
        add(kMinVersionCanRead, ArchiveValue::string(*minVersionCanRead));
    if (miniOSVersionCanRead)
        add(kMiniOSVersionCanRead, ArchiveValue::string(*miniOSVersionCanRead));
    // The archive's integer kind is int64_t; unarchived casts the value back to uint64_t.
    if (serialNumber)
        add(kSerialNumber, ArchiveValue::integer(static_cast<int64_t>(*serialNumber)));
    if (dividerPosition)
        add(kDividerPosition, ArchiveValue::real(*dividerPosition));
    // Written only when true; a false value leaves the key out, and a missing key reads back as
    // the default false.
    if (autorecovery)
        add(kAutorecovery, ArchiveValue::boolean(true));
    if (saveIdentifier)
        add(kSaveIdentifier, ArchiveValue::string(*saveIdentifier));
    return lq::KeyedArchiver::archivedData(ArchiveValue::dictionary(std::move(entries)));
}

std::optional<PackageMeta> PackageMeta::unarchived(const QByteArray &data, lq::Error *error)
{
    // Plain values only.
    const std::optional<ArchiveValue> root = lq::KeyedUnarchiver::unarchive(data, {}, error);
    // A failed unarchive returns nullopt, with whatever error the unarchiver reported.
    if (!root)
        return std::nullopt;
    if (root->kind() != Kind::Dictionary) {
        lq::setError(error, lq::Error(QStringLiteral("meta"), -4,
                                      QStringLiteral("The note's settings are not a dictionary.")));
        return std::nullopt;
    }
    PackageMeta meta;
    for (const auto &[keyValue, value] : root->toDictionary()) {
        // A non-string key cannot match any field, so it is skipped without a log.
        if (keyValue.kind() != Kind::String)
            continue;
        const QString key = keyValue.toString();
        const Kind kind = value.kind();
        const bool isString = kind == Kind::String;
        const bool isInteger = kind == Kind::Integer;
        if (key == QLatin1String(kWinFrame) && isString) {
            meta.winFrame = value.toString();
        } else if (key == QLatin1String(kPlaybackMode) && isInteger &&
                   value.toInteger() >= std::numeric_limits<int32_t>::min() &&
                   value.toInteger() <= std::numeric_limits<int32_t>::max()) {
            // Accepted only if it fits in 32 bits; for example, 3000000000 fails the range test,
            // falls through to the last branch and is logged as the wrong type.
            meta.playbackMode = static_cast<int32_t>(value.toInteger());
        } else if (key == QLatin1String(kRecControllerState) && kind == Kind::Dictionary) {
            meta.recControllerState = value.toDictionary();
        } else if (key == QLatin1String(kMinVersionCanRead) && isString) {
            meta.minVersionCanRead = value.toString();
        } else if (key == QLatin1String(kMiniOSVersionCanRead) && isString) {
            meta.miniOSVersionCanRead = value.toString();
        } else if (key == QLatin1String(kSerialNumber) && isInteger) {
            meta.serialNumber = static_cast<uint64_t>(value.toInteger());
        } else if (key == QLatin1String(kDividerPosition) && value.isNumber()) {
            // Zero (no text area when saved) or less places nothing.
            if (value.toReal() > 0.0)
                meta.dividerPosition = value.toReal();
        } else if (key == QLatin1String(kAutorecovery) &&
                   (value.isNumber() || kind == Kind::Bool)) {
            // Either a Bool that is true or a number whose integer value is not zero sets the
            // flag.
            meta.autorecovery = value.toBool() || value.toInteger() != 0;
        } else if (key == QLatin1String(kSaveIdentifier) && isString) {
            meta.saveIdentifier = value.toString();
        } else if (key == QLatin1String(kWinFrame) || key == QLatin1String(kPlaybackMode) ||
                   key == QLatin1String(kRecControllerState) ||
                   key == QLatin1String(kMinVersionCanRead) ||
                   key == QLatin1String(kMiniOSVersionCanRead) ||
                   key == QLatin1String(kSerialNumber) || key == QLatin1String(kDividerPosition) ||
                   key == QLatin1String(kAutorecovery) || key == QLatin1String(kSaveIdentifier)) {
            // Reached only for a known key whose value failed its kind or range check. A
            // dividerPosition of zero or less matched its own branch above, so it is dropped
            // without a log.
            logWrongType(key);
        }
    }
    // Keys that are absent leave their fields unset. If a key appears twice, the later entry
    // overwrites the earlier one.
    return meta;
}
