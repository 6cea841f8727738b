#pragma once

// The shapes of note the typing benches type into: many paragraphs, one long paragraph with or
// without pictures, a bulleted list, or a reopened note typed in interleaved sessions.

#include "KeyTyping.h"
#include "NoteText.h"
#include "model/WrenTimerSession.h"
#include "platform/foundation/Error.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextLists.h"
#include "support/ImageFixtures.h"

#include <QColor>
#include <QDir>
#include <QSize>

#include <array>
#include <memory>

enum NoteShape {
    Paragraphs2000,
    Paragraphs20000,
    OneParagraph100k,
    OneParagraph1M,
    List2000,
    OneParagraph100kPictures,
    OneParagraph1MPictures,
    // 20,000 paragraphs written in sessions that interleave, saved and opened again.
    ReopenedInterleaved20000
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
    case ReopenedInterleaved20000:
        break;
    case List2000: {
        lq::TextAttributes item;
        item.paragraphStyle =
            lq::text_lists::listItemStyle(std::nullopt, lq::text_lists::kBulletFormat);
        return loadStampedText(document, lq::AttributedString(listText(2000), item));
    }
    }
    return 0.0;
}

// The sessions of the interleaved note: paragraph p was typed in session p % kSessions, each
// session's paragraphs in time order, the sessions one after another; so the stamps in the order
// of the text go back in time at every kSessions-th paragraph, as in a note where later takes
// added text above what earlier ones wrote.
constexpr int kInterleavedSessions = 4;

// The note of 20,000 paragraphs typed in interleaved sessions, saved into folder and opened again
// as the user opens a note; null when it could not be saved or opened. Answers in moment the
// length of its sessions together.
inline std::unique_ptr<MyDocument> reopenedInterleavedNote(const QString &folder, double *moment)
{
    const QString text = noteText(20000);
    const QString paragraph = noteText(1);
    std::array<int, kInterleavedSessions> typed{};
    WrenEvents::StampList stamps;
    stamps.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int session = int(i / paragraph.size()) % kInterleavedSessions;
        stamps.push_back(WrenTimeStamp::initWithKey(
            uint32_t(i), session, double(typed[size_t(session)]++) * kSecondsPerCharacter));
    }
    const std::unique_ptr<MyDocument> written = MyDocument::create();
    WrenRecording &recording = written->recordingObject();
    *moment = 0;
    for (const int count : typed) {
        recording.addSession(WrenTimerSession::sessionWithLength(count * kSecondsPerCharacter));
        *moment += count * kSecondsPerCharacter;
    }
    written->textStorage().setAttributedString(lq::AttributedString(text));
    recording.events().replaceCharacters(0, 0, stamps);
    const QString package = QDir(folder).filePath(QStringLiteral("interleaved.lumaquill"));
    lq::Error error;
    if (!written->saveToUrl(package, lq::SaveOperation::SaveAs, &error))
        return nullptr;
    // As the program opens a note.
    std::unique_ptr<MyDocument> opened = MyDocument::create();
    if (!opened || !opened->openUrl(package, &error))
        return nullptr;
    return opened;
}
