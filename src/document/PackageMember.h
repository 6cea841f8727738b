#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One member of a note package, read whole when it is opened: only a regular file inside the
// package (never through a symbolic link), no larger than a note of its kind writes and starting
// as such a member starts, so a hostile package cannot make its reader read elsewhere, block on a
// pipe or run out of memory. The size and the first bytes are checked before the rest is read.
class PackageMember
{
public:
    // What a member of one kind may be.
    struct Kind
    {
        qint64 maxSize;
        QByteArrayView head;
    };
    static constexpr QByteArrayView kArchiveHead = "bplist00";
    // "meta" holds a few hundred bytes.
    static constexpr Kind kMeta{qint64(1) << 20, kArchiveHead};
    // "bmtext" of 10^6 characters, each with attributes other than its neighbours', is 3.5 MB;
    // its pictures are files of their own.
    static constexpr Kind kPortableText{qint64(32) << 20, kArchiveHead};
    // "recording" of 10^6 time stamps is about 72 MB.
    static constexpr Kind kRecording{qint64(128) << 20, kArchiveHead};
    // A picture, kept as a file of the package or dropped into the text: of any format.
    static constexpr Kind kPicture{qint64(128) << 20, {}};
    // "text" holds as much as "bmtext" and, inline, the pictures that package keeps as files.
    static Kind text(const QString &package);

    PackageMember(const QString &package, const QString &name, const Kind &kind);

    // Whether anything is there, a link or a folder included.
    bool exists() const { return m_exists; }
    // The bytes; nullopt when the member is absent or cannot be read, and error() tells why.
    const std::optional<QByteArray> &bytes() const { return m_bytes; }
    const lq::Error &error() const { return m_error; }

private:
    bool m_exists = false;
    std::optional<QByteArray> m_bytes;
    lq::Error m_error;
};
