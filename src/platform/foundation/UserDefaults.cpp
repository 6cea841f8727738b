/*
 * Keeps settings in memory as a QVariantMap and saves them to a property-list file through
 * SettingsFile. setObject brings each value into the store's form with storableValue and skips a
 * change when sameValue finds it equal. change then updates the live map and a map of pending
 * changes, and the first pending change queues saveScheduledChanges on the owner's thread. save
 * merges only the pending keys into the file's root dictionary. load fills the map from the file
 * with valueOf. The typed getters convert leniently and give zero or empty for kinds they do not
 * handle. A process-wide instance is made on first use under a mutex and can be replaced.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/BoolValue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/SettingsFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace lq {
namespace {

const QString kErrorDomain = QStringLiteral("userDefaults");

bool isDate(const QVariant &value)
{
    // Exact type match. Besides the kinds listed in storableValue, Date is the only kind the store
    // accepts.
    return value.metaType() == QMetaType::fromType<Date>();
}

bool holdsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// The form the store keeps a value in: integers as qint64, reals as double. Invalid when the
// value, or anything inside it, is of a kind the store cannot hold (property-list strings end
// at a NUL, so strings holding one are refused rather than cut short).
QVariant storableValue(const QVariant &value)
{
    // Int and UInt are widened so that a stored int and a stored qint64 compare equal in
    // sameValue. A float is widened to double, so 0.1f is kept as 0.100000001490116…, not 0.1.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::QString:
        return holdsNul(value.toString()) ? QVariant() : value;
    case QMetaType::QVariantList: {
        QVariantList list;
        // Recursive. One unstorable item, however deep, refuses the whole list, so nothing is ever
        // stored half converted.
        for (const QVariant &item : value.toList()) {
            QVariant stored = storableValue(item);
            if (!stored.isValid())
                return {};
            list.append(std::move(stored));
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap source = value.toMap();
        QVariantMap map;
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            QVariant stored = storableValue(it.value());
            // Keys are checked as well, since they become C-string dictionary keys in the file.
            if (!stored.isValid() || holdsNul(it.key()))
                return {};
            map.insert(it.key(), std::move(stored));
        }
        return map;
    }
    default:
        return isDate(value) ? value : QVariant();
    }
}

// Equal values of the same kind, all the way down (QVariant alone finds true == 1).
bool sameValue(const QVariant &first, const QVariant &second)
{
    // Values here are already in store form, so an int never meets a qint64 of the same number.
    if (first.metaType() != second.metaType())
        return false;
    if (first.metaType().id() == QMetaType::QVariantList) {
        const QVariantList a = first.toList();
        const QVariantList b = second.toList();
        // The four-iterator form also requires equal lengths, so a prefix does not count as equal.
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), sameValue);
    }
    if (first.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap a = first.toMap();
        const QVariantMap b = second.toMap();
        // QVariantMap iterates in key order. Once the key lists match, the values line up pair by
        // pair.
        return a.keys() == b.keys() && std::equal(a.cbegin(), a.cend(), b.cbegin(), sameValue);
    }
    return first == second;
}

// libplist 2.2 keeps a date as a double of seconds since 2001, but its date calls pass 32-bit
// whole seconds and truncated microseconds. A binary list holding only the date carries the
// double exactly: "bplist00", the date object (marker 0x33, big-endian double), its offset.
constexpr qsizetype kLoneObjectOffset = 8;
constexpr char kDateMarker = 0x33;

void appendBigEndian(QByteArray &bytes, quint64 value)
{
    const quint64 bigEndian = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char *>(&bigEndian), sizeof bigEndian);
}

PlistPtr dateNode(Date date)
{
    QByteArray bytes = QByteArrayLiteral("bplist00");
    bytes.append(kDateMarker);
    // The result is 17 bytes of header and object, then the offset table at byte 17 holding 8,
    // then the 32-byte trailer.
    appendBigEndian(bytes, std::bit_cast<quint64>(date.secondsSinceReferenceDate()));
    const qsizetype offsetTable = bytes.size();
    bytes.append(static_cast<char>(kLoneObjectOffset));
    bytes.append(6, '\0');     // trailer: unused
    bytes.append(2, '\1');     // one-byte offsets and object references
    appendBigEndian(bytes, 1); // one object
    appendBigEndian(bytes, 0); // the root is object 0
    appendBigEndian(bytes, static_cast<quint64>(offsetTable));
    return plistFromBinary(bytes);
}

std::optional<Date> dateOfNode(plist_t node)
{
    // Copied so that the date is the root of its own list. The serialised form should then be the
    // lone-object layout that dateNode writes. If the marker or the length does not match, nullopt
    // makes valueOf treat the node as unreadable.
    const PlistPtr lone(plist_copy(node));
    const QByteArray bytes = plistToBinary(lone.get());
    constexpr qsizetype valueOffset = kLoneObjectOffset + 1;
    if (bytes.size() < valueOffset + 8 || bytes.at(kLoneObjectOffset) != kDateMarker)
        return std::nullopt;
    // The eight bytes after the marker, bytes 9 to 16, are the double.
    const auto bits = qFromBigEndian<quint64>(bytes.constData() + valueOffset);
    return Date(std::bit_cast<double>(bits));
}

// value is in the store's form (see storableValue).
PlistPtr plistOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool()));
    case QMetaType::LongLong: // libplist 2.2 has unsigned integers only: negatives go sign-extended
        // For example, -1 is written as 0xFFFFFFFFFFFFFFFF. valueOf casts it back to qint64, which
        // gives -1 again.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::Double:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        // Written as a NUL-terminated UTF-8 string. storableValue has already refused strings
        // holding a NUL.
        return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return PlistPtr(plist_new_data(data.constData(), static_cast<uint64_t>(data.size())));
    }
    case QMetaType::QVariantList: {
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList())
            plist_array_append_item(array.get(), plistOf(item).release());
        return array;
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(),
                                plistOf(it.value()).release());
        return dict;
    }
    default:
        // The only other kind storableValue lets through is Date.
        return dateNode(value.value<Date>());
    }
}

QVariant valueOf(plist_t node);

QVariant listOf(plist_t array)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i) {
        QVariant item = valueOf(plist_array_get_item(array, i));
        // One unreadable item makes the whole list invalid. load then logs the key and leaves it
        // out.
        if (!item.isValid())
            return {};
        list.append(std::move(item));
    }
    return list;
}

// Calls visit with each key and item of a dictionary.
template <class Visit>
void forEachItem(plist_t dict, Visit visit)
{
    using FreeOnExit = std::unique_ptr<void, decltype(&std::free)>;
    plist_dict_iter iter = nullptr;
    // The iterator, and each key on its own iteration, are freed with std::free by the owners
    // below. A null item marks the end.
    plist_dict_new_iter(dict, &iter);
    const FreeOnExit iterOwner(iter, &std::free);
    for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iter, &key, &item);
        const FreeOnExit keyOwner(key, &std::free);
        if (!item)
            return;
        visit(QString::fromUtf8(key), item);
    }
}

QVariant mapOf(plist_t dict)
{
    QVariantMap map;
    bool known = true;
    forEachItem(dict, [&](const QString &key, plist_t item) {
        // After the first invalid value the remaining items are skipped, and the whole map comes
        // back invalid.
        if (!known)
            return;
        QVariant value = valueOf(item);
        known = value.isValid();
        map.insert(key, std::move(value));
    });
    return known ? QVariant(map) : QVariant();
}

// Invalid when the node, or anything inside it, is of a kind the store does not hold.
QVariant valueOf(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return QVariant(flag != 0);
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // Values of 2^63 and above come back negative, which mirrors how plistOf writes negatives.
        return QVariant(static_cast<qint64>(bits));
    }
    case PLIST_REAL: {
        double real = 0.0;
        plist_get_real_val(node, &real);
        return QVariant(real);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // The explicit length bounds the read instead of relying on a terminator.
        return QVariant(QString::fromUtf8(text, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *data = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(data, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        const std::optional<Date> date = dateOfNode(node);
        return date ? QVariant::fromValue(*date) : QVariant();
    }
    case PLIST_ARRAY:
        return listOf(node);
    case PLIST_DICT:
        return mapOf(node);
    // Any other node kind is not held by the store and reads as invalid.
    default:
        return {};
    }
}

double realFromString(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are ignored, so " 2.5 " gives 2.5. Unparsable text gives 0.
    const double real = text.trimmed().toDouble(&ok);
    return ok ? real : 0.0;
}

int64_t truncatedInteger(double real)
{
    // 2^63 is exact as a double. Anything at or above it, +inf included, clamps to the maximum.
    // -2^63 itself passes to the cast, which truncates toward zero, so -3.7 gives -3 and 1e19
    // gives INT64_MAX.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(real))
        return 0;
    if (real >= limit)
        return std::numeric_limits<int64_t>::max();
    if (real < -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(real);
}

int64_t integerFrom(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        // A bool reads as 0 or 1.
        return value.toLongLong();
    case QMetaType::Double:
        return truncatedInteger(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        // "42" parses directly. "4.9e1" fails as an integer, goes through realFromString as 49.0
        // and gives 49. "abc" gives 0.
        const qint64 integer = value.toString().trimmed().toLongLong(&ok);
        return ok ? integer : truncatedInteger(realFromString(value.toString()));
    }
    default:
        return 0;
    }
}

double realFrom(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        // true reads as 1.0. Data, lists, maps and dates read as 0.
        return value.toDouble();
    case QMetaType::QString:
        return realFromString(value.toString());
    default:
        return 0.0;
    }
}

QString stringFrom(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // A bool becomes "1" or "0", which integerFrom turns back into the same number.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Shortest round-trip form, so 0.1 becomes "0.1" and 1e21 becomes "1e+21".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return {};
    }
}

template <class T>
T ofKind(const QVariant &value)
{
    // No conversion: only a value stored as exactly T is returned; anything else gives an empty T.
    return value.metaType() == QMetaType::fromType<T>() ? value.value<T>() : T();
}

QString standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Luma Quill/settings.plist");
}

struct StandardStore
{
    std::mutex mutex;
    QString filePath; // empty: the standard place
    std::unique_ptr<UserDefaults> defaults;
};

StandardStore &standardStore()
{
    // A function-local static, initialised once even when several threads call at the same time.
    static StandardStore store;
    return store;
}

} // namespace

class UserDefaults::Private
{
public:
    Private(UserDefaults *owner, QString path) : q(owner), file(std::move(path)) {}

    void load();
    void change(const QString &key, const QVariant &value); // an invalid value removes
    void saveScheduledChanges();
    bool save(Error *error);
    void saveOrLog();

    // Context object for the queued save and sender of valueChanged.
    UserDefaults *const q;
    SettingsFile file;

    mutable std::mutex mutex; // guards the members below
    QVariantMap values;
    // The keys changed since the last save, with their new values (invalid: removed). Only
    // these are written, so that keys another store saved in the meantime stay.
    QVariantMap changes;
    // Stays true from queuing the save until it runs, so a burst of changes queues a single save.
    bool saveScheduled = false;

    // Always taken before mutex in save. mutex itself is released during the file write, so
    // readers and setters never wait on the disk.
    std::mutex saveMutex; // one write at a time, so the newest snapshot is written last
};

void UserDefaults::Private::load()
{
    // A read failure leaves the store empty after logging. A null root also leaves it empty.
    file.removeLeftovers();
    Error unreadable;
    const PlistPtr root = file.read(&unreadable);
    if (!unreadable.isNull()) {
        log(QStringLiteral("The settings in “%1” could not be read; starting with no settings. The "
                           "file will be kept as “%2”. %3")
                .arg(file.path(), file.damagedPath(), unreadable.localizedDescription()));
        return;
    }
    if (!root)
        return;
    // Unreadable entries go neither into values nor into changes. Since save writes only changed
    // keys, they stay in the file untouched.
    forEachItem(root.get(), [this](const QString &key, plist_t item) {
        QVariant value = valueOf(item);
        if (value.isValid())
            values.insert(key, std::move(value));
        else
            log(QStringLiteral("The setting “%1” in “%2” holds a kind of value this program does "
                               "not read; it is left as it is.")
                    .arg(key, file.path()));
    });
}

void UserDefaults::Private::change(const QString &key, const QVariant &value)
{
    bool scheduleSave = false;
    {
        std::lock_guard lock(mutex);
        const auto old = values.constFind(key);
        const bool present = old != values.cend();
        // A set is skipped when an equal value is present, and a removal is skipped when the key
        // is absent. Such calls neither schedule a save nor emit a signal.
        if (value.isValid() ? present && sameValue(*old, value) : !present)
            return;
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
        // An invalid value means removal. A later change to the same key overwrites it, so only
        // the newest is written.
        changes.insert(key, value);
        // exchange returns the previous flag. Only the change that turns it from false to true
        // queues a call.
        scheduleSave = !std::exchange(saveScheduled, true);
    }
    if (scheduleSave)
        QMetaObject::invokeMethod(
            q, [this] { saveScheduledChanges(); }, Qt::QueuedConnection);
    Q_EMIT q->valueChanged(key);
}

void UserDefaults::Private::saveScheduledChanges()
{
    {
        std::lock_guard lock(mutex);
        // Cleared before the write, so a change made during it queues another save.
        saveScheduled = false;
    }
    saveOrLog();
}

void UserDefaults::Private::saveOrLog()
{
    Error error;
    // A failed scheduled or final save is only logged. The changes are kept for a later try.
    if (!save(&error))
        log(error.localizedDescription());
}

bool UserDefaults::Private::save(Error *error)
{
    std::lock_guard oneAtATime(saveMutex);
    QVariantMap saving;
    {
        std::lock_guard lock(mutex);
        if (changes.isEmpty())
            return true;
        // Takes every pending change and leaves the map empty for changes made during the write.
        saving = std::exchange(changes, {});
    }
    const bool saved = file.update(
        [&saving](plist_t dictionary) {
            for (auto it = saving.cbegin(); it != saving.cend(); ++it) {
                const QByteArray key = it.key().toUtf8();
                // A valid value replaces the file's item; an invalid one removes it.
                if (it.value().isValid())
                    plist_dict_set_item(dictionary, key.constData(), plistOf(it.value()).release());
                else
                    plist_dict_remove_item(dictionary, key.constData());
            }
        },
        error);
    if (saved)
        return true;
    std::lock_guard lock(mutex);
    // Tried again on the next change or synchronize; changes made meanwhile are newer.
    for (auto it = saving.cbegin(); it != saving.cend(); ++it) {
        // For example, if a=1 failed to save while a=2 was set meanwhile, a=2 is kept and a=1 is
        // dropped.
        if (!changes.contains(it.key()))
            changes.insert(it.key(), it.value());
    }
    return false;
}

UserDefaults &UserDefaults::standard()
{
    StandardStore &store = standardStore();
    std::lock_guard lock(store.mutex);
    if (!store.defaults) {
        // Built, and its file loaded, while the lock is held, so concurrent first callers share
        // one instance.
        store.defaults = std::make_unique<UserDefaults>(
            store.filePath.isEmpty() ? standardFilePath() : store.filePath);
        // Scheduled saves need a thread that keeps running its event loop.
        if (const QCoreApplication *app = QCoreApplication::instance())
            store.defaults->moveToThread(app->thread());
    }
    return *store.defaults;
}

void UserDefaults::resetStandard(const QString &filePath)
{
    StandardStore &store = standardStore();
    std::unique_ptr<UserDefaults> previous; // saved and destroyed outside the lock
    {
        std::lock_guard lock(store.mutex);
        // The old instance is destroyed when previous goes out of scope, after the lock is
        // released. Its destructor saves its pending changes. The next standard() call builds a
        // new one at filePath, or at the standard place when filePath is empty.
        previous = std::move(store.defaults);
        store.filePath = filePath;
    }
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, filePath))
{
    // The file is read once, here. Later changes others make to the file are not seen, but save
    // never overwrites them unless they share a key.
    d->load();
}

UserDefaults::~UserDefaults()
{
    // Writes what is still pending, on the destroying thread. A failure is logged.
    d->saveOrLog();
}

QString UserDefaults::filePath() const
{
    return d->file.path();
}

QVariant UserDefaults::object(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    // An absent key gives an invalid QVariant, which every typed getter turns into zero or empty.
    return d->values.value(key);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(d->mutex);
    // A copy taken under the lock, so later changes do not affect it.
    return d->values;
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->values.contains(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return boolValue(object(key));
}

int64_t UserDefaults::integerForKey(const QString &key) const
{
    return integerFrom(object(key));
}

float UserDefaults::floatForKey(const QString &key) const
{
    // Narrowed from double, so large values become inf and precision is lost.
    return static_cast<float>(realFrom(object(key)));
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return realFrom(object(key));
}

QString UserDefaults::stringForKey(const QString &key) const
{
    return stringFrom(object(key));
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    return ofKind<QByteArray>(object(key));
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    return ofKind<QVariantList>(object(key));
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return ofKind<QVariantMap>(object(key));
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    // Setting an invalid value is the same as removing the key.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const QVariant stored = storableValue(value);
    // The log names the outer type, for example QVariantList when only one item inside was
    // refused.
    if (!stored.isValid() || holdsNul(key)) {
        log(QStringLiteral(
                "The setting “%1” was left unchanged: a %2 cannot be stored in settings.")
                .arg(key, QString::fromLatin1(value.typeName())));
        return;
    }
    d->change(key, stored);
}

void UserDefaults::setBool(const QString &key, bool value)
{
    setObject(key, QVariant(value));
}

void UserDefaults::setInteger(const QString &key, int64_t value)
{
    setObject(key, QVariant(static_cast<qint64>(value)));
}

void UserDefaults::setFloat(const QString &key, float value)
{
    // Widened to double by storableValue.
    setObject(key, QVariant(value));
}

void UserDefaults::setDouble(const QString &key, double value)
{
    setObject(key, QVariant(value));
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    setObject(key, QVariant(value));
}

void UserDefaults::removeObject(const QString &key)
{
    d->change(key, QVariant());
}

bool UserDefaults::synchronize(Error *error)
{
    // Writes the pending changes now, on the calling thread. Returns true when nothing is pending.
    // On failure the changes stay pending and error is filled.
    return d->save(error);
}

} // namespace lq
