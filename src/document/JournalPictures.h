#pragma once

#include "document/JournalRecords.h"
#include "platform/foundation/Error.h"
#include "platform/text/AttributedString.h"

#include <QByteArray>
#include <QString>

#include <set>
#include <unordered_map>

// The pictures of a note's text as its journal's writer keeps them: each in a file of its own
// beside the journal, named by its digest and written once, so that the records of the text
// only name them. Used on the writer's thread.
class JournalPictures
{
public:
    explicit JournalPictures(QString folder) : m_folder(std::move(folder)) {}

    // The pictures of text taken out of it, each written beside the journal unless it is there
    // already; pictures names them. False, with the error, when one cannot be written: text
    // then keeps every picture.
    bool takeOut(lq::AttributedString &text, journal::PictureReferences *pictures,
                 lq::Error *error);
    // Every picture file beside the journal goes but those whose digest kept holds and those
    // of the pictures text shows, so that none is written twice while the note holds it.
    void keepOnly(std::set<QByteArray> kept, const lq::AttributedString &text);

private:
    struct Known
    {
        QByteArray bytes; // keeps the address the picture is known by
        QByteArray digest;
    };
    // The picture's digest once its file is there.
    std::optional<QByteArray> written(const QByteArray &bytes, lq::Error *error);

    QString m_folder;
    // By the address of their bytes: the copies of one picture in the text share them.
    std::unordered_map<const char *, Known> m_known;
};
