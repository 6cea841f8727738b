/*
 * Tests a settings store that keeps typed key/value pairs in memory and saves them to a property
 * list file. Most tests build a UserDefaults on a path in a temporary folder and change values
 * through its setters. They then save, either with synchronize(), on the next event loop pass or
 * on destruction. Results are checked by opening a second store on the same path, or by reading
 * the raw file with the libplist helpers. describeValue renders each value with its type name, so
 * a comparison fails when only the kind changed. contentsOf and writeContents read files back and
 * plant damaged ones. Further tests cover merging between stores, leftover files, full disks,
 * change signals and threads.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Plist.h"
#include "support/HostileArchives.h"
#include "support/LogCapture.h"
#include "support/SmallTmpfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lq {
namespace {

using namespace Qt::StringLiterals;

// Kind and value, all the way down: "qlonglong(-5)", "QVariantList(bool(true))".
QString describeValue(const QVariant &value)
{
    QStringList parts;
    // Recurses into lists and maps, so nested values get the same kind-aware rendering, for
    // example QVariantList{true} becomes "QVariantList(bool(true))".
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList())
            parts.append(describeValue(item));
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QLatin1Char('=') + describeValue(it.value()));
        break;
    }
    case QMetaType::Double:
        // Seventeen significant digits show any double exactly, so a float widened to double (0.1f
        // becomes 0.10000000149011612) never looks equal to 0.1.
        parts.append(QString::number(value.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        // Hex keeps embedded zero bytes visible: the bytes 00 01 ff render as "0001ff".
        parts.append(QString::fromLatin1(value.toByteArray().toHex()));
        break;
    default:
        // Dates render as their seconds since the reference date, so Date(-0.25) shows as -0.25
        // and fractional seconds are compared too.
        parts.append(value.metaType() == QMetaType::fromType<Date>()
                         ? QString::number(value.value<Date>().secondsSinceReferenceDate(), 'g', 17)
                         : value.toString());
    }
    // The type name prefix is what makes an int and a qint64 with the same value describe
    // differently.
    return QString::fromLatin1(value.typeName()) + u'(' + parts.join(u',') + u')';
}

std::string describe(const QVariant &value)
{
    // A std::string lets gtest print both sides readably when an EXPECT_EQ fails.
    return describeValue(value).toStdString();
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A missing or unopenable file reads as an empty array, so it compares equal to a file planted
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class UserDefaultsTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    // dir is declared before path, so it is built first and path always lies inside this test's
    // own temporary folder.
    const QString path = dir.filePath(u"settings.plist"_s);
};

// written is what a setter receives; readBack is what the store is expected to hand back once it
// has normalized the kind.
struct Stored
{
    const char *key;
    QVariant written;
    QVariant readBack;
};

TEST_F(UserDefaultsTest, EveryKindSurvivesASecondStoreWithItsKind)
{
    const qint64 min = std::numeric_limits<qint64>::min();
    const qint64 max = std::numeric_limits<qint64>::max();
    const QByteArray bytes("\0\x01\xff", 3);
    const QVariantList nested{1, u"two"_s, QVariantList{true, 2.5f},
                              QVariantMap{{u"when"_s, QVariant::fromValue(Date(1.5))}}};
    const QVariantList nestedRead{qint64(1), u"two"_s, QVariantList{true, 2.5},
                                  QVariantMap{{u"when"_s, QVariant::fromValue(Date(1.5))}}};
    // Kinds are normalized on the way in: every integer, including the unsigned 4'000'000'000,
    // comes back as qint64, floats come back as double, and nested lists get the same treatment.
    const std::vector<Stored> table{
        {"yes", true, true},
        {"no", false, false},
        {"int", -7, qint64(-7)},
        {"int32Min", std::numeric_limits<int>::min(), qint64(std::numeric_limits<int>::min())},
        {"uint", 4'000'000'000u, qint64(4'000'000'000)},
        {"minusOne", qint64(-1), qint64(-1)},
        {"int64Min", min, min},
        {"int64Max", max, max},
        {"float", 0.1f, double(0.1f)},
        {"double", 1e300, 1e300},
        {"negativeZero", -0.0, -0.0},
        {"emptyString", QString(), QString()},
        {"text", u"“Grüße” 🎙"_s, u"“Grüße” 🎙"_s},
        {"data", bytes, bytes},
        {"emptyData", QByteArray(), QByteArray()},
        // libplist's own date calls lose these: negative fractions, beyond 32-bit seconds.
        {"date", QVariant::fromValue(Date(12345.678)), QVariant::fromValue(Date(12345.678))},
        {"dateJustBefore2001", QVariant::fromValue(Date(-0.25)), QVariant::fromValue(Date(-0.25))},
        {"dateIn2200", QVariant::fromValue(Date(6.3e9)), QVariant::fromValue(Date(6.3e9))},
        {"nested", nested, nestedRead},
        {"map", QVariantMap{{u"list"_s, nested}}, QVariantMap{{u"list"_s, nestedRead}}},
        {"emptyList", QVariantList(), QVariantList()},
        {"emptyMap", QVariantMap(), QVariantMap()},
    };
    {
        UserDefaults writer(path);
        for (const Stored &row : table)
            writer.setObject(QString::fromLatin1(row.key), row.written);
        // Checked before saving, so normalization is expected at set time and not only when a file
        // is loaded.
        for (const Stored &row : table)
            EXPECT_EQ(describe(writer.object(QString::fromLatin1(row.key))), describe(row.readBack))
                << row.key << " before saving";
        // The enclosing block ends the writer before the reader is built, so the reader sees only
        // what reached the file.
        ASSERT_TRUE(writer.synchronize());
    }
    UserDefaults reader(path);
    for (const Stored &row : table)
        EXPECT_EQ(describe(reader.object(QString::fromLatin1(row.key))), describe(row.readBack))
            << row.key;
}

TEST_F(UserDefaultsTest, AbsentIsNotZero)
{
    UserDefaults defaults(path);
    defaults.setInteger(u"zero"_s, 0);
    defaults.setString(u"gone"_s, u"x"_s);
    // Setting an invalid QVariant is expected to remove the key, just like removeObject.
    defaults.setObject(u"gone"_s, QVariant());
    defaults.setBool(u"removed"_s, false);
    defaults.removeObject(u"removed"_s);
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults reader(path);
    EXPECT_TRUE(reader.contains(u"zero"_s));
    // A stored zero stays present as qint64(0), unlike a key that is absent.
    EXPECT_EQ(reader.object(u"zero"_s), QVariant(qint64(0)));
    for (const QString &key : {u"gone"_s, u"removed"_s, u"neverSet"_s}) {
        EXPECT_FALSE(reader.contains(key)) << qPrintable(key);
        EXPECT_FALSE(reader.object(key).isValid()) << qPrintable(key);
    }
}

struct Conversion
{
    QVariant stored; // invalid: absent
    bool asBool;
    int64_t asInteger;
    double asDouble;
    QString asString;
};

TEST_F(UserDefaultsTest, TypedGettersConvertAsASettingsStoreDoes)
{
    // Builds a string QVariant from UTF-8, so the table rows stay short.
    const auto text = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
    const int64_t max = std::numeric_limits<int64_t>::max();
    // Rows worked through: 2.9 and -2.9 truncate toward zero to 2 and -2; 1e30 saturates to the
    // largest int64; " 12 " parses as 12, while stringForKey returns it untrimmed; "YES" is true
    // as a bool but 0 as an integer; data and lists give false, 0 and an empty string.
    const std::vector<Conversion> table{
        {QVariant(), false, 0, 0.0, u""_s},      {true, true, 1, 1.0, u"1"_s},
        {qint64(0), false, 0, 0.0, u"0"_s},      {qint64(-42), true, -42, -42.0, u"-42"_s},
        {2.9, true, 2, 2.9, u"2.9"_s},           {-2.9, true, -2, -2.9, u"-2.9"_s},
        {0.5, true, 0, 0.5, u"0.5"_s},           {1e30, true, max, 1e30, u"1e+30"_s},
        {text("YES"), true, 0, 0.0, u"YES"_s},   {text("true"), true, 0, 0.0, u"true"_s},
        {text("1"), true, 1, 1.0, u"1"_s},       {text(" 12 "), true, 12, 12.0, u" 12 "_s},
        {text("3.7"), true, 3, 3.7, u"3.7"_s},   {text("no"), false, 0, 0.0, u"no"_s},
        {text("0"), false, 0, 0.0, u"0"_s},      {QByteArray("1"), false, 0, 0.0, u""_s},
        {QVariantList{1}, false, 0, 0.0, u""_s},
    };
    UserDefaults defaults(path);
    const QString key = u"value"_s;
    for (const Conversion &row : table) {
        // Every row overwrites the same key, so each row's getters see only that row's value.
        defaults.setObject(key, row.stored);
        SCOPED_TRACE(describe(row.stored));
        EXPECT_EQ(defaults.boolForKey(key), row.asBool);
        EXPECT_EQ(defaults.integerForKey(key), row.asInteger);
        EXPECT_EQ(defaults.doubleForKey(key), row.asDouble);
        // The float getter is expected to equal the double result narrowed to float.
        EXPECT_EQ(defaults.floatForKey(key), static_cast<float>(row.asDouble));
        EXPECT_EQ(defaults.stringForKey(key).toStdString(), row.asString.toStdString());
    }
    // setFloat(0.1f) must read back as exactly 0.1f, and a number asked for as data gives an empty
    // array.
    defaults.setFloat(key, 0.1f);
    EXPECT_EQ(defaults.floatForKey(key), 0.1f);
    EXPECT_TRUE(defaults.dataForKey(key).isEmpty());
    defaults.setObject(key, QByteArray("raw"));
    EXPECT_EQ(defaults.dataForKey(key), QByteArray("raw"));
    // Data asked for as a list or a map gives an empty result, not a conversion.
    EXPECT_TRUE(defaults.arrayForKey(key).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(key).isEmpty());
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideBeforeTheFirstSave)
{
    UserDefaults validList(dir.filePath(u"valid.plist"_s));
    // A valid saved list is built only to be cut short by four bytes below, giving a damaged
    // binary file.
    validList.setObject(u"list"_s, QVariantList{1, 2, 3});
    ASSERT_TRUE(validList.synchronize());
    const QByteArray valid = contentsOf(validList.filePath());
    // A well-formed property list whose root is an array, not a dictionary.
    const QByteArray array = plistToBinary(PlistPtr(plist_new_array()).get());
    const std::vector<QByteArray> unreadable{
        QByteArray("not a property list"), valid.left(valid.size() - 4),
        QByteArray(), // an empty file is no property list either
        array,        // nor is a list where a dictionary belongs
    };
    const QString damaged = path + u".damaged"_s;
    test::LogCapture log;
    for (const QByteArray &bytes : unreadable) {
        writeContents(path, bytes);
        // The log is cleared for each case, so the count below covers only this case's stores.
        log.clear();
        {
            UserDefaults defaults(path);
            EXPECT_FALSE(defaults.contains(u"list"_s));
            // A save with no changes succeeds without writing, so the unreadable bytes stay in
            // place until there is something to save.
            EXPECT_TRUE(defaults.synchronize());
            EXPECT_EQ(contentsOf(path), bytes); // nothing changed, nothing written
            defaults.setBool(u"fresh"_s, true);
            // The first real save is what moves the unreadable file aside to the ".damaged" name.
            ASSERT_TRUE(defaults.synchronize());
        }
        // Exactly one log line per unreadable file, and it names the file's path.
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.contains(path));
        // Each case replaces the previous case's damaged copy, so the copy holds this case's
        // bytes.
        EXPECT_EQ(contentsOf(damaged), bytes);
        UserDefaults reader(path);
        EXPECT_TRUE(reader.boolForKey(u"fresh"_s));
        // Nothing from the unreadable file is carried over into the new one.
        EXPECT_FALSE(reader.contains(u"list"_s));
    }
}

// A property list with the given items in its root dictionary.
QByteArray dictionaryWith(const std::vector<std::pair<const char *, plist_t>> &items)
{
    // Each item becomes part of root and is freed with it, so the callers' plist_new_* nodes need
    // no freeing of their own.
    const PlistPtr root(plist_new_dict());
    for (const auto &[key, item] : items)
        plist_dict_set_item(root.get(), key, item);
    return plistToBinary(root.get());
}

plist_t arrayOf(plist_t item)
{
    // The returned array owns item; its own owner is whichever dictionary it is then put into.
    plist_t array = plist_new_array();
    plist_array_append_item(array, item);
    return array;
}

TEST_F(UserDefaultsTest, ValuesOfUnknownKindsAreSkippedAloneAndKeptInTheFile)
{
    // dict is handed to the root dictionary through dictionaryWith, which then owns and frees it.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "deep", arrayOf(plist_new_uid(3)));
    writeContents(path, dictionaryWith({
                            {"kept", plist_new_string("yes")},
                            {"uid", plist_new_uid(7)},
                            {"listWithUid", arrayOf(plist_new_uid(1))},
                            {"mapWithUid", dict},
                            {"number", plist_new_uint(5)},
                        }));
    // Each of these keys holds a UID, either at the top level or nested inside a list or map.
    const QStringList unknown{u"uid"_s, u"listWithUid"_s, u"mapWithUid"_s};
    test::LogCapture log;
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.stringForKey(u"kept"_s), u"yes"_s);
        EXPECT_EQ(defaults.integerForKey(u"number"_s), 5);
        for (const QString &key : unknown) {
            EXPECT_FALSE(defaults.contains(key)) << qPrintable(key);
            // The log line names the skipped key in curly quotes.
            EXPECT_TRUE(log.contains(u"“%1”"_s.arg(key))) << qPrintable(key);
        }
        // One line for each skipped key and none for the readable ones.
        EXPECT_EQ(log.lines().size(), unknown.size());
        defaults.setInteger(u"number"_s, 6);
        ASSERT_TRUE(defaults.synchronize());
    }
    // No file is set aside, because the file as a whole was readable.
    EXPECT_FALSE(QFile::exists(path + u".damaged"_s));
    const PlistPtr root = plistFromBinary(contentsOf(path));
    ASSERT_TRUE(root);
    // All five entries survive the save, including the skipped UID values, so a save changes only
    // the keys that were set and leaves the rest of the file as it found it.
    EXPECT_EQ(plist_dict_get_size(root.get()), 5u);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(root.get(), "uid")), PLIST_UID);
    const plist_t list = plist_dict_get_item(root.get(), "listWithUid");
    EXPECT_EQ(plist_get_node_type(plist_array_get_item(list, 0)), PLIST_UID);
    EXPECT_EQ(UserDefaults(path).integerForKey(u"number"_s), 6);
}

// A binary property list whose dictionary holds "kept" and, under it, lists nested depth deep.
QByteArray nestedBinaryLists(int depth)
{
    // Four bytes per offset and per object reference are enough for the 300,000-deep case.
    constexpr int kSize = 4; // of offsets and references
    // Writes the low size bytes of value, most significant first; bigEndian(2, 4) gives 00 00 00
    // 02.
    const auto bigEndian = [](quint64 value, int size) {
        QByteArray bytes(size, '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            bytes[i] = char(value & 0xFF);
        return bytes;
    };
    QByteArray bytes = "bplist00";
    QByteArray offsets;
    // The current length is recorded before the object is appended, so object n is found at the
    // nth entry of the offset table.
    const auto add = [&](const QByteArray &object) {
        offsets += bigEndian(quint64(bytes.size()), kSize);
        bytes += object;
    };
    // Object 0: 0xD1 is a dictionary with one entry, with key reference 1 and value reference 2.
    add(char(0xD1) + bigEndian(1, kSize) + bigEndian(2, kSize)); // {"kept": list 2}
    // Object 1: 0x54 is an ASCII string of length four.
    add(QByteArray("\x54kept"));
    // Object level+2 is a one-element list (0xA1) pointing to object level+3; with depth 2, object
    // 2 points to 3, object 3 points to 4, and object 4 closes the chain.
    for (int level = 0; level < depth; ++level)
        add(char(0xA1) + bigEndian(quint64(level) + 3, kSize)); // a list of the next one
    // An empty list (0xA0) ends the chain.
    add(QByteArray(1, char(0xA0)));
    // Where the offset table begins, which the trailer must record.
    const auto table = quint64(bytes.size());
    // The 32-byte trailer: six unused bytes, the offset size, the reference size, the object
    // count, top object 0 and the table's position.
    return bytes + offsets + QByteArray(6, '\0') + char(kSize) + char(kSize) +
           bigEndian(quint64(offsets.size() / kSize), 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

// An XML property list whose dictionary holds value under "kept".
QByteArray xmlSettings(const QByteArray &value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
           "version=\"1.0\"><dict><key>kept</key>" +
           value + "</dict></plist>\n";
}

// Settings files as other programs, older versions or accidents leave them: read when they are a
// property list of settings (through a symbolic link too), else kept aside at the first save. A
// save writes them binary, to the file a link leads to.
TEST_F(UserDefaultsTest, SettingsFilesAreReadWhenTheyCanBeAndKeptAsideWhenNot)
{
    const QByteArray binary = dictionaryWith({{"kept", plist_new_string("yes")}});
    const QString elsewhere = dir.filePath(u"elsewhere/settings.plist"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
    // bytes is captured by copy, so each case keeps its own contents after the enclosing call has
    // returned.
    const auto contents = [&](const QByteArray &bytes) {
        return [&, bytes] { writeContents(path, bytes); };
    };
    struct Case
    {
        const char *name;
        std::function<void()> make; // at path
        bool read;
        // Set to elsewhere only when path is a link, because the settings then live at the link's
        // target.
        QString file; // where the settings live: path unless it is a link
    };
    const std::vector<Case> cases{
        {"binary", contents(binary), true, path},
        {"XML", contents(xmlSettings("<string>yes</string>")), true, path},
        {"a link to XML elsewhere",
         [&] {
             writeContents(elsewhere, xmlSettings("<string>yes</string>"));
             // The relative target resolves against the link's own folder, which is dir.
             ASSERT_TRUE(QFile::link(u"elsewhere/settings.plist"_s, path));
         },
         true, elsewhere},
        {"300 MiB", [&] { ASSERT_TRUE(test::makeSparseFile(path, qint64(300) << 20, "bplist00")); },
         false, path},
        {"binary lists nested 300,000 deep", contents(nestedBinaryLists(300'000)), false, path},
        {"XML lists nested 300,000 deep",
         contents(xmlSettings(QByteArray("<array>").repeated(300'000) +
                              QByteArray("</array>").repeated(300'000))),
         false, path},
        {"one list under many names",
         contents(test::sharedListArchive(1 << 20, test::Sharing::SeparateObjects)), false, path},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         false, path},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind, so each case starts without a settings file,
        // a target file or a damaged copy.
        for (const QString &file : {path, elsewhere, path + u".damaged"_s})
            QFile::remove(file);
        // Stops this case if the make step hit an ASSERT inside its lambda.
        ASSERT_NO_FATAL_FAILURE(c.make());
        test::LogCapture log;
        {
            UserDefaults defaults(path);
            EXPECT_EQ(defaults.stringForKey(u"kept"_s), c.read ? u"yes"_s : QString());
            // Exactly one log line for each file that is not read, and none for a file that is
            // read.
            EXPECT_EQ(log.lines().size(), c.read ? 0 : 1);
            defaults.setBool(u"fresh"_s, true);
            ASSERT_TRUE(defaults.synchronize());
        }
        // After the save, path is still a link, so the save wrote to the link's target rather than
        // replacing the link.
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.file != path);
        // The damaged copy lies beside the real file, which for a link means beside its target.
        EXPECT_EQ(QFileInfo::exists(c.file + u".damaged"_s), !c.read);
        const PlistPtr saved = plistFromBinary(contentsOf(c.file));
        ASSERT_TRUE(saved);
        // Two keys (kept and fresh) when the old file was read; only fresh when it was set aside.
        EXPECT_EQ(plist_dict_get_size(saved.get()), c.read ? 2u : 1u);
    }
}

struct StoreStep
{
    int store; // which of two stores on one file
    const char *key;
    QVariant value; // invalid: removed
};

// Each store saves only the keys it changed, so two stores (two processes) on one file keep
// each other's keys; the last to save a key decides it.
TEST_F(UserDefaultsTest, StoresSharingAFileKeepEachOthersKeys)
{
    // Traced: a ends as 10 from store 1, b is set and then removed by store 1, c ends as "drei"
    // from store 0, and d is 4.
    const std::vector<StoreStep> steps{
        {0, "a", 1}, {1, "b", 2},          {0, "c", 3},         {1, "a", 10},
        {0, "d", 4}, {1, "b", QVariant()}, {0, "c", u"drei"_s},
    };
    const QVariantMap expected{{u"a"_s, qint64(10)}, {u"c"_s, u"drei"_s}, {u"d"_s, qint64(4)}};
    UserDefaults first(path);
    UserDefaults second(path);
    // An array of pointers, so step.store can select which store acts.
    UserDefaults *stores[] = {&first, &second};
    for (const StoreStep &step : steps) {
        stores[step.store]->setObject(QString::fromLatin1(step.key), step.value);
        // Saving after each step means the other store's next save has to merge with what is
        // already on disk.
        ASSERT_TRUE(stores[step.store]->synchronize());
    }
    UserDefaults reader(path);
    // expected has no entry for "b", so value() gives an invalid QVariant and the read must be
    // absent too.
    for (const QString &key : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        EXPECT_EQ(describe(reader.object(key)), describe(expected.value(key))) << qPrintable(key);
}

TEST_F(UserDefaultsTest, StoresSavingAtTheSameTimeLoseNoKey)
{
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int store = 0; store < 3; ++store) {
        // Three stores on three threads, each saving after every key, so their saves interleave on
        // the one file.
        threads.emplace_back([this, store] {
            UserDefaults defaults(path);
            for (int i = 0; i < kKeys; ++i) {
                defaults.setInteger(u"s%1-%2"_s.arg(store).arg(i), i);
                EXPECT_TRUE(defaults.synchronize());
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    UserDefaults reader(path);
    for (int store = 0; store < 3; ++store)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_TRUE(reader.contains(u"s%1-%2"_s.arg(store).arg(i))) << store << ' ' << i;
}

TEST_F(UserDefaultsTest, TemporaryFilesOfAKilledSaveGoAtTheNextStart)
{
    // true marks a leftover temporary file that is expected to be deleted; the lock file, the
    // damaged copy, another file's temporary files and the "not-ours" name must stay.
    const std::vector<std::pair<QString, bool>> table{
        {u".settings.plist.k3x9a.tmp"_s, true}, {u".settings.plist.0.tmp"_s, true},
        {u".settings.plist.lock"_s, false},     {u"settings.plist.damaged"_s, false},
        {u".other.plist.k3x9a.tmp"_s, false},   {u".settings.plist.not-ours.tmp"_s, false},
    };
    for (const auto &[name, leftover] : table)
        writeContents(dir.filePath(name), "x");
    // Constructing the store alone is what performs the cleanup.
    UserDefaults defaults(path);
    for (const auto &[name, leftover] : table)
        EXPECT_EQ(QFile::exists(dir.filePath(name)), !leftover) << qPrintable(name);
}

TEST(UserDefaultsFullDiskTest, SaveOntoAFullDiskFailsAndKeepsTheFileAsItWas)
{
    // A 256 KiB filesystem that can be filled quickly; the test is skipped when it cannot be
    // mounted.
    test::SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.whyNot());
    const QString path = disk.path() + u"/settings.plist"_s;
    UserDefaults defaults(path);
    defaults.setString(u"kept"_s, u"yes"_s);
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray before = contentsOf(path);
    {
        QFile filler(disk.path() + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // Writes until a write or a flush fails, which leaves the disk full.
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
        }
    }
    // 64 KiB of data that cannot fit on the full disk.
    defaults.setObject(u"big"_s, QByteArray(64 * 1024, 'b'));
    Error error;
    EXPECT_FALSE(defaults.synchronize(&error));
    EXPECT_TRUE(error.localizedDescription().contains(path))
        << qPrintable(error.localizedDescription());
    // The failed save must leave the old file byte for byte as it was.
    EXPECT_EQ(contentsOf(path), before);
    // No temporary file is left behind; only the lock file, the filler and the settings file
    // remain.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u".settings.plist.lock"_s, u"filler"_s, u"settings.plist"_s}));

    ASSERT_TRUE(QFile::remove(disk.path() + u"/filler"_s));
    // The unsaved change was kept, so the retry writes it once there is space again.
    EXPECT_TRUE(defaults.synchronize()); // the change was kept for the next try
    EXPECT_EQ(UserDefaults(path).dataForKey(u"big"_s).size(), 64 * 1024);
}

TEST_F(UserDefaultsTest, ValueChangedOncePerRealChange)
{
    UserDefaults defaults(path);
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    const QString key = u"k"_s;
    const QVariantList list{1, u"a"_s};
    // Traced: changes at 486, 489, 490, 492 (true in a list differs from 1), 493 and 495; the rest
    // repeat the stored value, and 0.5f widens to the same 0.5, giving six in total.
    defaults.setInteger(key, 1);
    defaults.setInteger(key, 1);
    defaults.setObject(key, 1);  // an int is stored as the same integer
    defaults.setBool(key, true); // a kind change is a change, though QVariant finds true == 1
    defaults.setObject(key, list);
    defaults.setObject(key, list);
    defaults.setObject(key, QVariantList{true, u"a"_s});
    defaults.setDouble(key, 0.5);
    defaults.setFloat(key, 0.5f);
    defaults.removeObject(key);
    defaults.removeObject(key);
    EXPECT_EQ(spy.count(), 6);
    for (const QList<QVariant> &arguments : spy)
        EXPECT_EQ(arguments.at(0).toString(), key);
}

TEST_F(UserDefaultsTest, OtherKindsAreRefusedWithALogLine)
{
    UserDefaults defaults(path);
    const QString key = u"k"_s;
    defaults.setString(key, u"kept"_s);
    // The spy is attached only after the first setString, so that change is not counted.
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    // Refused: a point, a string list, a list or map that holds an unsupported or invalid value, a
    // string containing a NUL character, and an unsigned 64-bit integer.
    const std::vector<QVariant> refused{
        QPoint(1, 2),
        QStringList{u"a"_s},
        QVariantList{1, QPoint()},
        QVariantMap{{u"deep"_s, QVariantList{QVariant()}}},
        u"cut%1short"_s.arg(QChar(u'\0')),
        QVariant::fromValue(quint64(1)),
    };
    for (const QVariant &value : refused) {
        test::LogCapture log;
        defaults.setObject(key, value);
        EXPECT_EQ(log.lines().size(), 1) << value.typeName();
    }
    // Every refusal leaves the earlier value in place and emits no signal.
    EXPECT_EQ(defaults.object(key), QVariant(u"kept"_s));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(UserDefaultsTest, ChangesAreSavedOnTheNextEventLoopPassAndOnDestruction)
{
    // Held in a unique_ptr so the test can destroy the store at a chosen moment.
    auto defaults = std::make_unique<UserDefaults>(path);
    defaults->setInteger(u"a"_s, 1);
    defaults->setInteger(u"b"_s, 2);
    // Setters do not write; the save is only scheduled.
    EXPECT_FALSE(QFile::exists(path));
    // Delivering this object's posted events runs the scheduled save, which covers both changes.
    QCoreApplication::sendPostedEvents(defaults.get());
    EXPECT_EQ(UserDefaults(path).integerForKey(u"b"_s), 2);

    defaults->setInteger(u"c"_s, 3);
    // Destruction saves the change that is still pending.
    defaults.reset();
    EXPECT_EQ(UserDefaults(path).integerForKey(u"c"_s), 3);
}

TEST_F(UserDefaultsTest, FailedSaveReportsAndRetriesLater)
{
    const QString blocker = dir.filePath(u"blocker"_s);
    // A file where a folder of the settings path should be, so the folders cannot be created.
    writeContents(blocker, "a file where a folder should be");
    const QString nestedPath = blocker + u"/Luma Quill/settings.plist"_s;
    UserDefaults defaults(nestedPath);
    defaults.setInteger(u"a"_s, 1);
    Error error;
    EXPECT_FALSE(defaults.synchronize(&error));
    EXPECT_TRUE(error.localizedDescription().contains(nestedPath));

    ASSERT_TRUE(QFile::remove(blocker));
    // Once the blocking file is gone, the retry creates the folders and writes the change it kept.
    EXPECT_TRUE(defaults.synchronize()); // creates the missing folders
    EXPECT_EQ(UserDefaults(nestedPath).integerForKey(u"a"_s), 1);
}

TEST_F(UserDefaultsTest, SettersFromManyThreads)
{
    UserDefaults defaults(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread sets its own keys and reads them back at once, while the main thread
        // processes events that may run a scheduled save at the same time.
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                const QString key = u"t%1-%2"_s.arg(t).arg(i);
                defaults.setInteger(key, i);
                EXPECT_EQ(defaults.integerForKey(key), i);
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.synchronize());
    // The last key written by the last thread must have reached the file.
    EXPECT_EQ(UserDefaults(path).integerForKey(u"t3-199"_s), 199);
}

TEST_F(UserDefaultsTest, FileIsAPropertyListOtherToolsRead)
{
    const QString tool = QStandardPaths::findExecutable(u"plistutil"_s);
    if (tool.isEmpty())
        GTEST_SKIP() << "plistutil is not installed";
    {
        UserDefaults defaults(path);
        defaults.setInteger(u"offset"_s, -5);
        defaults.setString(u"name"_s, u"Grüße"_s);
        defaults.setObject(u"when"_s, QVariant::fromValue(Date(0.0)));
    }
    QProcess process;
    // -i names the input file; the XML is read from the tool's standard output.
    process.start(tool, {u"-i"_s, path});
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitCode(), 0);
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(xml.contains(u"<key>offset</key>\n\t<integer>-5</integer>")) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(u"<string>Grüße</string>"));
    // Date(0.0) is the reference date, written as the start of 2001 in UTC.
    EXPECT_TRUE(xml.contains(u"<date>2001-01-01T00:00:00Z</date>"));
}

TEST_F(UserDefaultsTest, StandardStoreCanBePointedElsewhere)
{
    // Points the shared store at this test's temporary file.
    UserDefaults::resetStandard(path);
    EXPECT_EQ(UserDefaults::standard().filePath(), path);
    UserDefaults::standard().setBool(u"flag"_s, true);
    UserDefaults::resetStandard(); // saves the store it drops
    EXPECT_TRUE(UserDefaults(path).boolForKey(u"flag"_s));

    // Without a path, the standard store lives in the generic config folder under the program's
    // own folder.
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        u"/Luma Quill/settings.plist"_s;
    EXPECT_EQ(UserDefaults::standard().filePath(), expected);
    // Leaves the standard store at its default location for later tests.
    UserDefaults::resetStandard();
}

} // namespace
} // namespace lq
