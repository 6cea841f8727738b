#pragma once

#include "document/JournalRecords.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/text/TextStorage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

// Writes a note's journal file on a thread of its own: records are appended as they come, the
// file is synced at most once a second, and it is written anew (beside it, then put in its
// place) when it starts over from a new base. Callers never wait for the disk, except a save
// that asks for a record to be stored before its package takes the stored one's place.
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
    // The recording's state, its archive copy archived on the writer's thread.
    struct RecordingCopy
    {
        uint64_t sequence = 0;
        lq::ArchivablePtr archive;
        journal::RecordingState state; // all but the archive
    };
    using Item = std::variant<TextCopy, RecordingCopy, journal::Entry>;

    // Starts the thread; nothing is written before start().
    explicit JournalWriter(const QString &path);
    // Writes what was handed over, syncs, and stops.
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // The file starts over: the header, base, then the records of snapshot.
    void start(const journal::Base &base, std::vector<Item> snapshot = {});
    // Appends a batch: within it, following changes of one range are joined into one record.
    void append(std::vector<Item> batch);
    // What is appended from now on is kept, so that rebase() can carry it over.
    void mark();
    // The file starts over with base and what was appended since the last mark.
    void rebase(const journal::Base &base);
    // What is kept since the mark is dropped beyond this: rebase() then leaves the file as it is.
    static constexpr qsizetype kMaxKept = qsizetype(16) << 20;
    // Appends entry and returns once it is written and synced (false when it could not be).
    bool appendDurably(journal::Entry entry);
    // Bytes in the file now, as far as the thread has written.
    qint64 size() const { return m_size.load(); }

private:
    struct Start
    {
        journal::Base base;
        std::vector<Item> snapshot;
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

    void submit(Command command);
    void run();
    void perform(Start &command);
    void perform(Append &command);
    void perform(Mark &command);
    void perform(Rebase &command);
    void perform(Durable &command);
    // The file becomes exactly bytes; false (logged) when it cannot be written.
    bool replaceFile(const QByteArray &bytes);
    bool write(const QByteArray &bytes);
    // The records of a batch, following changes of one range joined.
    static std::vector<journal::Entry> records(std::vector<Item> &batch);
    void syncIfDue(bool force);
    void closeFile();
    void logOnce(const QString &message);

    const QString m_path;
    int m_descriptor = -1;
    std::atomic<qint64> m_size{0};
    bool m_unsynced = false;
    std::chrono::steady_clock::time_point m_lastSync;
    bool m_keeping = false;
    QByteArray m_sinceMark;
    bool m_failureLogged = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_stored;
    std::deque<Command> m_commands;
    bool m_stopping = false;
    std::thread m_thread;
};
