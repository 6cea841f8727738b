#pragma once

// What the journal's tests share: a note in a window that is typed into, and the note a crash
// would leave, given back from a copy of a temporary folder as a start gives it back.

#include "document/JournalRecovery.h"
#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "document/TemporaryFolderClaim.h"
#include "document/WrenTextView.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/MainThread.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/text/TextArchive.h"
#include "platform/text/TextStorage.h"
#include "shared/AppFolders.h"
#include "support/FakeDocumentWindow.h"
#include "support/FakeEngineFactory.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TestUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lq::test {

// What a note is, as text: its attributed text (pictures without their file names in a package),
// every stamp in both lists, its sessions and their media, its slides.
inline std::string stateOf(MyDocument &note)
{
    using namespace Qt::StringLiterals;
    QStringList lines;
    AttributedString text = note.textStorage().attributedString();
    text.modify({0, text.length()}, [](TextAttributes &attributes) {
        if (attributes.attachment)
            attributes.attachment->imagePath.clear();
    });
    lines << QString::fromLatin1(archivedText(text).toBase64());
    WrenRecording &recording = note.recordingObject();
    for (const WrenTimeStampPtr &stamp : recording.events().getEvents())
        lines << u"%1 %2 %3 %4"_s.arg(stamp->type())
                     .arg(stamp->session())
                     .arg(stamp->offset(), 0, 'g', 17)
                     .arg(stamp->index());
    for (const WrenTimeStampPtr &stamp : recording.events().keyEvents())
        lines << u"key %1 %2"_s.arg(stamp->session()).arg(stamp->offset(), 0, 'g', 17);
    const WrenRecording::RecordingFiles files = recording.recordingFiles();
    for (const WrenRecording::SessionPtr &session : recording.timerSessions()) {
        double length = 0.0;
        session->length(&length);
        lines << u"session %1 %2 %3"_s.arg(length, 0, 'g', 17)
                     .arg(session->hasAudio())
                     .arg(session->hasVideo());
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines << u"files %1: %2"_s.arg(it.key()).arg(it.value().join(u' '));
    lines << u"slides %1"_s.arg(
        recording.hasSlides()
            ? QString::number(PdfDocument::open(recording.slides().path(), nullptr)->pageCount())
            : u"none"_s);
    return lines.join(u'\n').toStdString();
}

class NoteJournalFixture : public testing::Test
{
protected:
    NoteJournalFixture() { note = open(); }
    ~NoteJournalFixture() override
    {
        for (MyDocument *each : {note.get(), recovered.get()}) {
            if (each && !each->isClosed())
                each->close();
        }
    }

    std::unique_ptr<MyDocument> open()
    {
        std::unique_ptr<MyDocument> made = MyDocument::create();
        made->addWindowController(std::make_unique<FakeDocumentWindow>(made->textStorage()));
        return made;
    }
    WrenTextView &view() const { return *note->windowController()->outlets().textView; }

    void type(const QString &characters)
    {
        for (const QChar c : characters) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&view(), &press);
        }
        QCoreApplication::processEvents();
    }

    // The note a crash would leave with folder as it is now, given back in a new note: the
    // folder copied as it is and recovered as a start does.
    std::unique_ptr<MyDocument> recoverFrom(const QString &folder, QString *problem)
    {
        const QString copy =
            QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(++m_copies + 2000000));
        LocalFileOperations().copy(folder, copy, nullptr);
        std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(copy);
        Error error;
        std::optional<JournalRecovery> journal = JournalRecovery::read(copy, &error);
        std::unique_ptr<MyDocument> back = MyDocument::create();
        const QString package = TemporaryFolderClaim::packageOf(copy);
        if (!journal || (!package.isEmpty() && !back->openUrl(package, &error)) ||
            !back->recoverFrom(*journal, claim, &error)) {
            *problem = error.localizedDescription();
            back->close();
            QDir(copy).removeRecursively();
            return nullptr;
        }
        return back;
    }

    // Waits until a copy of the note's folder gives the note back as it is (the journal is
    // written a moment later).
    void expectRecovered(const char *step)
    {
        SCOPED_TRACE(step);
        const std::string expected = stateOf(*note);
        QString problem;
        runEventLoopUntil(
            [&] {
                if (recovered)
                    recovered->close();
                recovered = recoverFrom(note->tempRecordingDir, &problem);
                return recovered && stateOf(*recovered) == expected;
            },
            std::chrono::seconds(5));
        ASSERT_TRUE(recovered) << problem.toStdString();
        EXPECT_EQ(stateOf(*recovered), expected);
        EXPECT_TRUE(recovered->isDocumentEdited());
        EXPECT_EQ(recovered->fileUrl(), note->fileUrl());
    }

    FakeEngineFactory engines;
    TestUserDefaults defaults;
    ScriptedAlertPresenter alerts;
    QTemporaryDir sources;
    std::unique_ptr<MyDocument> note;
    std::unique_ptr<MyDocument> recovered;
    int m_copies = 0;
};

} // namespace lq::test
