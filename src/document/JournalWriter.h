#pragma once

#include "document/JournalPictures.h"
#include "document/JournalRecords.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileOperations.h"
#include "platform/text/TextStorage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <variant>
#include <vector>

class WrenEvents;

// Writes a note's journal file on a thread of its own, through the file operations: records are
// appended as they come, the file is synced at most once a second, and it is written anew
// (beside it, then put in its place) when it starts over. The thread keeps its own copy of the
// note as the records make it (text, stamps, the recording's sessions and files), so that the
// journal is written anew as one snapshot of the note, once it outgrows the note, at no cost to
// the note's thread.
//
// A write that fails (a full disk) is cut back to the last whole record, and what it held waits
// in memory until the disk takes it (past a bound, the copy of the note is written whole
// instead); it is tried again with the next batch and every second. The status handler hears,
// on the writer's thread, when writing stops working and when it works again. Callers never wait
// for the disk, except a save that asks for a record to be stored before its package takes the
// stored one's place.
class JournalWriter
{
public:
    // A change of the text (or with whole, all of it) as the note's thread took it; made a
    // record on the writer's thread.
    struct TextCopy
    {
        uint64_t sequence = 0;
        uint32_t location = 0;
        uint32_t oldLength = 0;
        lq::TextCopy text;
        bool whole = false;
    };
    // The recording without its stamps (state.withStamps is false), archived on the writer's
    // thread.
    struct PartsCopy
    {
        uint64_t sequence = 0;
        lq::ArchivablePtr archive;
        journal::RecordingState state; // all but the archive
    };
    using Item = std::variant<TextCopy, PartsCopy, journal::Entry>;
    // writing: whether the journal is written again, or why (error) it no longer is.
    using StatusHandler = std::function<void(bool writing, const lq::Error &error)>;

    // Past either, the journal is written anew as one snapshot of the note.
    static constexpr qint64 kSlack = qint64(4) << 20;
    static constexpr qint64 kMaxRecordsBetweenStarts = 20000;
    // What is kept since the mark, and what waits for a disk that has no room, is dropped beyond
    // this: rebase() then leaves the file as it is, and the note is written whole.
    static constexpr qsizetype kMaxKept = qsizetype(16) << 20;

    // Starts the thread; nothing is written before start().
    JournalWriter(const QString &path, StatusHandler status);
    // Writes what was handed over, syncs and stops; after discard(), drops it and syncs nothing.
    ~JournalWriter();
    // The journal goes with its folder: nothing handed over is written any more.
    void discard();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // The file starts over from base, the note being as note holds it (the whole text, and the
    // recording's parts and every stamp as an EventsState entry); with snapshot, the note is
    // written after the base, else the base holds it but for what a package does not tell (the
    // recording's parts follow it).
    void start(const journal::Base &base, std::vector<Item> note, bool snapshot);
    // Appends a batch: within it, following changes of one range are joined into one record.
    void append(std::vector<Item> batch);
    // What is appended from now on is kept, so that rebase() can carry it over.
    void mark();
    // The file starts over with base and what was appended since the last mark.
    void rebase(const journal::Base &base);
    // Appends entry and returns once it is written and synced (false when it could not be).
    bool appendDurably(journal::Entry entry);
    // Bytes in the file now, as far as the thread has written.
    qint64 size() const { return m_size.load(); }

private:
    struct Start
    {
        journal::Base base;
        std::vector<Item> note;
        bool snapshot = false;
    };
    struct Append
    {
        std::vector<Item> batch;
    };
    struct Mark
    {
    };
    struct Rebase
    {
        journal::Base base;
    };
    struct Durable
    {
        journal::Entry entry;
        bool *stored;
        bool *done;
    };
    using Command = std::variant<Start, Append, Mark, Rebase, Durable>;
    // Why the note is written whole.
    enum class Snapshot { Compaction, Repair };

    void submit(Command command);
    void run();
    void answer(Durable &command, bool stored);
    void perform(Start &command);
    void perform(Append &command);
    void perform(Mark &command);
    void perform(Rebase &command);
    void perform(Durable &command);
    // The records of a batch, following changes of one range joined.
    static std::vector<journal::Entry> records(std::vector<Item> &batch);
    // The note's copy takes the change entry makes.
    void keep(const journal::Entry &entry);
    // The bytes of entry, its pictures written beside the journal; empty when one cannot be.
    QByteArray encoded(journal::Entry entry);
    // Bytes of records, appended as soon as the disk takes them.
    void write(const QByteArray &bytes);
    bool writeWaiting();
    bool writeSnapshot(Snapshot why);
    // The file becomes exactly bytes, written beside it and put in its place.
    bool replaceFile(const QByteArray &bytes, lq::Error *error);
    void compactIfDue();
    void retryIfDue();
    void syncIfDue();
    bool sync();
    void failed(const lq::Error &error);
    void succeeded();
    qint64 noteSize() const;

    const QString m_path;
    const StatusHandler m_status;
    std::unique_ptr<lq::AppendingFile> m_file;
    std::atomic<qint64> m_size{0};
    bool m_started = false;
    bool m_unsynced = false;
    std::chrono::steady_clock::time_point m_lastSync;
    qint64 m_recordsSinceStart = 0;
    std::chrono::steady_clock::time_point m_noCompactionBefore;

    // The note as the records make it.
    journal::Base m_base;
    // The covered number of the base the file's records follow, and whether the file says the
    // note is as that base holds it (a snapshot then says so again).
    uint64_t m_fileBase = 0;
    bool m_asStored = false;
    uint64_t m_lastSequence = 0;
    lq::AttributedString m_text;
    std::unique_ptr<WrenEvents> m_events;
    std::optional<journal::Entry> m_parts; // a RecordingState without stamps
    JournalPictures m_pictures;
    std::set<QByteArray> m_picturesInFile;

    // Failures: bytes the disk did not take yet, or the note to be written whole.
    bool m_failing = false;
    std::chrono::steady_clock::time_point m_lastAttempt;
    QByteArray m_unwritten;
    bool m_needsSnapshot = false;

    bool m_keeping = false;
    QByteArray m_sinceMark;
    std::set<QByteArray> m_picturesSinceMark;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_stored;
    std::deque<Command> m_commands;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_dropping{false};
    std::thread m_thread;
};
