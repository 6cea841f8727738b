#pragma once

#include "document/JournalRecords.h"
#include "document/JournalWriter.h"
#include "model/WrenEvents.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class WrenRecording;

namespace lq {
class TextStorage;
}

// The unsaved work of an open note, kept as it happens in the journal file of the note's
// temporary folder, so that a crash gives the note back: every change of the text (with its
// attributes and pictures) and of the event store, and the recording's state whenever its
// sessions, files or slides change. The journal starts from a base (a new note, or the package
// last stored); a save that takes the stored package's place starts it again from there.
//
// Changes are taken on the note's thread as they happen (a few microseconds per key) and handed
// to the writer's thread in batches a quarter of a second apart: what changed, never the whole
// note, except when the journal starts over or a change of the stamps is not one a record tells
// (an import moving every stamp). The recording's sessions, files and slides are handed over
// without its stamps when they change. The file is synced at most once a second, and the writer
// writes it anew as one snapshot of its copy of the note once it outgrows the note.
class NoteJournal final : public QObject, private WrenEvents::Observer
{
    Q_OBJECT
public:
    static constexpr char kFileName[] = ".journal";
    // How long changes wait before they are handed to the writer.
    static constexpr int kBatchInterval = 250; // ms

    // A journal of text in folder; nothing is written before it is started.
    NoteJournal(const QString &folder, lq::TextStorage &text);
    // The writer writes what it was handed and stops (unless discarded).
    ~NoteJournal() override;
    // The note is closing and its folder goes: nothing more is written, nothing is synced.
    void discard() { m_writer.discard(); }

    // Follows recording (a note that reads a package gets a new one).
    void attach(WrenRecording &recording);
    // The journal starts over from package (empty: a new note); what was pending is in it.
    void restart(const QString &package);
    // The journal starts over from the note as it is now, whole, over package.
    void restartWithSnapshot(const QString &package);
    // As a save takes the note: answers the mark of everything the save holds.
    uint64_t markSave();
    // On the save's thread, once the package at written is complete and before it takes the
    // place of destination: recorded durably, so that a crash right after the swap finds it.
    void saveWritten(const QString &destination, const QString &written, uint64_t mark);
    // Once the saved package is stored at destination: the journal starts over from it, keeping
    // what changed while the save ran.
    void saveStored(const QString &destination);
    // Hands everything to the writer now (a recording starting or stopping).
    void flush();
    // The document changed in a way the journal may not have seen (its sessions, files or
    // slides); looked at with the next batch.
    void noteChanged();
    // Undo or redo brought the note back to what its base holds: recorded after every change
    // taken so far, so that a crash gives back nothing until the next change.
    void cameBackAsStored();

    QString path() const { return m_path; }

Q_SIGNALS:
    // The journal cannot be written any more (reason: a sentence telling why), or (writing) can
    // again.
    void writingChanged(bool writing, const QString &reason);

private:
    void textChanged(lq::TextRange changed, qsizetype newLength);
    // WrenEvents::Observer
    void charactersReplaced(uint32_t location, uint32_t oldLength,
                            const WrenEvents::StampList &entries) override;
    void eventInserted(const WrenTimeStamp &stamp, bool replaceChar) override;
    void eventRemoved(size_t position) override;
    void characterRemoved(uint32_t index) override;
    void nullCharacterAdded(uint32_t index, bool replaceChar) override;
    void sessionLengthsChanged() override;
    void eventsChanged() override;

    void add(journal::Record record);
    void scheduleBatch();
    void sendBatch();
    // The recording without its stamps (its per-character list of characterCount entries), and
    // every stamp, as the writer takes them.
    JournalWriter::PartsCopy recordingParts(uint32_t characterCount);
    journal::Entry everyStamp();
    // The fingerprint of what the recording's parts hold beyond the session lengths.
    QByteArray recordingFingerprint() const;
    // The journal starts over from package with the whole note, written after the base when
    // snapshot says so.
    void startOver(const QString &package, bool snapshot);
    journal::Base baseFor(const QString &package, uint64_t covered) const;

    QString m_path;
    lq::TextStorage &m_text;
    QPointer<WrenRecording> m_recording;
    JournalWriter m_writer;
    std::vector<JournalWriter::Item> m_pending;
    uint64_t m_sequence = 0;
    bool m_partsChanged = false;
    // The per-character list's length as far as the writer was told.
    uint32_t m_charactersSent = 0;
    bool m_eventsChanged = false;
    QByteArray m_fingerprint;
    QString m_package;
    // The base the last save wrote, set on its thread and read once it has ended.
    std::optional<journal::Base> m_written;
    QTimer m_batchTimer;
};
