#pragma once

#include <QFile>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>
#include <sys/types.h>
#include <zip.h>

namespace lq::test {

// What an archive says of one entry.
struct ZipEntry
{
    mode_t mode = 0;       // the Unix mode, with the file type
    bool unixMode = false; // the mode is a Unix one
    bool stored = false;   // kept without compression
};

// The entries of the zip archive at path, by name.
inline QMap<QString, ZipEntry> zipEntries(const QString &path)
{
    QMap<QString, ZipEntry> entries;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    EXPECT_NE(archive, nullptr) << path.toStdString();
    for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        entries.insert(
            QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)),
            {mode_t(attributes >> 16), system == ZIP_OPSYS_UNIX, stat.comp_method == ZIP_CM_STORE});
    }
    if (archive)
        zip_close(archive);
    return entries;
}

} // namespace lq::test
