// Feeds arbitrary bytes, as the journal a crash left in a note's temporary folder, to the start's
// reading of it, and applies what it gives back to a new note's text and recording. Each input
// must give back a note or an error, never crash, hang or allocate without bound.

#include "document/JournalRecovery.h"
#include "document/NoteJournal.h"
#include "model/ModelArchiveClasses.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Log.h"
#include "platform/text/TextStorage.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Fontconfig keeps the font configuration the text's layout loads once; it is not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz_note_journal";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
        lq::setLogSink([](const QString &) {});
        registerModelArchiveClasses();
        return true;
    }();
    (void)ready;
    static const QTemporaryDir folder;

    QFile journal(folder.filePath(QLatin1String(NoteJournal::kFileName)));
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        journal.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        __builtin_trap();
    journal.close();
    lq::Error error;
    std::optional<JournalRecovery> recovery = JournalRecovery::read(folder.path(), &error);
    if (!recovery || !recovery->chooseBase(QString(), &error))
        return 0;
    lq::TextStorage text;
    auto recording = std::make_shared<WrenRecording>();
    journal::RecordingState placement;
    recovery->apply(text, recording, &placement, &error);
    return 0;
}
