#pragma once

// The shapes of note the typing benches type into: many paragraphs, one long paragraph with or
// without pictures, or a bulleted list.

#include "KeyTyping.h"
#include "NoteText.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextLists.h"
#include "support/ImageFixtures.h"

#include <QColor>
#include <QSize>

enum NoteShape {
    Paragraphs2000,
    Paragraphs20000,
    OneParagraph100k,
    OneParagraph1M,
    List2000,
    OneParagraph100kPictures,
    OneParagraph1MPictures
};

// A picture every so many characters, one of them a line or two before the middle.
constexpr qsizetype kCharactersPerPicture = 20'000;
constexpr qsizetype kPictureBeforeMiddle = 100;

// The text with pictures in place of some of its characters.
inline lq::AttributedString withPictures(const QString &text)
{
    lq::TextAttributes picture;
    picture.attachment = lq::TextAttachment{
        lq::test::pngBytes(QColor(40, 90, 200), QSize(320, 180)), QStringLiteral("p.png"), {}};
    lq::AttributedString note;
    qsizetype from = 0;
    for (qsizetype at = (text.size() / 2 - kPictureBeforeMiddle) % kCharactersPerPicture;
         at < text.size(); at += kCharactersPerPicture) {
        note.append(text.mid(from, at - from), {});
        note.append(QString(QChar::ObjectReplacementCharacter), picture);
        from = at + 1;
    }
    note.append(text.mid(from), {});
    return note;
}

// Loads the note of that shape, stamped, as loadStampedText does; plain text takes the view's
// typing attributes. Answers the moment after the last stamp.
inline double loadStampedNote(MyDocument &document, NoteShape shape)
{
    switch (shape) {
    case Paragraphs2000:
        return loadStampedText(document, noteText(2000));
    case Paragraphs20000:
        return loadStampedText(document, noteText(20000));
    case OneParagraph100k:
        return loadStampedText(document, longParagraph(100'000));
    case OneParagraph1M:
        return loadStampedText(document, longParagraph(1'000'000));
    case OneParagraph100kPictures:
        return loadStampedText(document, withPictures(longParagraph(100'000)));
    case OneParagraph1MPictures:
        return loadStampedText(document, withPictures(longParagraph(1'000'000)));
    case List2000: {
        lq::TextAttributes item;
        item.paragraphStyle =
            lq::text_lists::listItemStyle(std::nullopt, lq::text_lists::kBulletFormat);
        return loadStampedText(document, lq::AttributedString(listText(2000), item));
    }
    }
    return 0.0;
}
