#include "document/JournalWriter.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

constexpr auto kSyncInterval = 1s;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

bool writeAll(int descriptor, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// The following change of one range joins the one before it when its old range lies inside
// what that one wrote.
template <class Change, class Content>
bool joins(Change &earlier, const Change &later, Content &earlierContent,
           const Content &laterContent)
{
    const qsizetype start = earlier.location;
    const qsizetype end = start + qsizetype(earlierContent.size());
    if (qsizetype(later.location) < start || qsizetype(later.location) + later.oldLength > end)
        return false;
    const qsizetype from = later.location - start;
    earlierContent.erase(earlierContent.begin() + from,
                         earlierContent.begin() + from + later.oldLength);
    earlierContent.insert(earlierContent.begin() + from, laterContent.begin(), laterContent.end());
    return true;
}

bool joins(journal::TextChange &earlier, const journal::TextChange &later)
{
    const qsizetype start = earlier.location;
    const qsizetype end = start + earlier.text.length();
    if (qsizetype(later.location) < start || qsizetype(later.location) + later.oldLength > end)
        return false;
    earlier.text.replace({later.location - start, later.oldLength}, later.text);
    return true;
}

} // namespace

JournalWriter::JournalWriter(const QString &path) : m_path(path)
{
    m_thread = std::thread([this] { run(); });
}

JournalWriter::~JournalWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    closeFile();
}

void JournalWriter::submit(Command command)
{
    {
        const std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    m_wake.notify_one();
}

void JournalWriter::start(const journal::Base &base, std::vector<Item> snapshot)
{
    submit(Start{base, std::move(snapshot)});
}

void JournalWriter::append(std::vector<Item> batch)
{
    if (!batch.empty())
        submit(Append{std::move(batch)});
}

void JournalWriter::mark()
{
    submit(Mark{});
}

void JournalWriter::rebase(const journal::Base &base)
{
    submit(Rebase{base});
}

bool JournalWriter::appendDurably(journal::Entry entry)
{
    bool stored = false;
    bool done = false;
    submit(Durable{std::move(entry), &stored, &done});
    std::unique_lock lock(m_mutex);
    m_stored.wait(lock, [&done] { return done; });
    return stored;
}

void JournalWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto due = m_lastSync + kSyncInterval;
        if (m_unsynced)
            m_wake.wait_until(lock, due, [this] { return m_stopping || !m_commands.empty(); });
        else
            m_wake.wait(lock, [this] { return m_stopping || !m_commands.empty(); });
        std::deque<Command> commands = std::move(m_commands);
        m_commands.clear();
        const bool stopping = m_stopping;
        lock.unlock();
        for (Command &command : commands)
            std::visit([this](auto &each) { perform(each); }, command);
        syncIfDue(stopping);
        lock.lock();
        if (stopping && m_commands.empty())
            return;
    }
}

void JournalWriter::perform(Start &command)
{
    // A save's mark stays: what follows it is kept on across a new start.
    QByteArray bytes = journal::header() + journal::encode({0, command.base});
    for (const journal::Entry &entry : records(command.snapshot))
        bytes += journal::encode(entry);
    replaceFile(bytes);
}

std::vector<journal::Entry> JournalWriter::records(std::vector<Item> &batch)
{
    // Text and the event store are separate: the changes of each are joined among themselves.
    std::vector<journal::Entry> texts;
    std::vector<journal::Entry> events;
    for (Item &item : batch) {
        if (auto *copy = std::get_if<TextCopy>(&item)) {
            if (copy->whole) {
                texts.push_back(
                    {copy->sequence, journal::TextState{copy->text.attributedString()}});
                continue;
            }
            journal::TextChange change{copy->location, copy->oldLength,
                                       copy->text.attributedString()};
            auto *last =
                texts.empty() ? nullptr : std::get_if<journal::TextChange>(&texts.back().record);
            if (last && joins(*last, change)) {
                texts.back().sequence = copy->sequence;
                continue;
            }
            texts.push_back({copy->sequence, std::move(change)});
            continue;
        }
        if (auto *copy = std::get_if<RecordingCopy>(&item)) {
            journal::RecordingState state = std::move(copy->state);
            state.archive =
                lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(copy->archive));
            events.push_back({copy->sequence, std::move(state)});
            continue;
        }
        journal::Entry &entry = std::get<journal::Entry>(item);
        auto *change = std::get_if<journal::CharactersReplaced>(&entry.record);
        auto *last = change && !events.empty()
                         ? std::get_if<journal::CharactersReplaced>(&events.back().record)
                         : nullptr;
        if (last && joins(*last, *change, last->entries, change->entries)) {
            events.back().sequence = entry.sequence;
            continue;
        }
        events.push_back(std::move(entry));
    }
    texts.insert(texts.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
    return texts;
}

void JournalWriter::perform(Append &command)
{
    QByteArray bytes;
    for (const journal::Entry &entry : records(command.batch))
        bytes += journal::encode(entry);
    if (m_keeping) {
        m_sinceMark += bytes;
        if (m_sinceMark.size() > kMaxKept) {
            m_keeping = false;
            m_sinceMark.clear();
        }
    }
    write(bytes);
}

void JournalWriter::perform(Mark &)
{
    m_keeping = true;
    m_sinceMark.clear();
}

void JournalWriter::perform(Rebase &command)
{
    // Without what followed the mark, the file stays: its record of the save tells the rest.
    if (m_keeping)
        replaceFile(journal::header() + journal::encode({0, command.base}) + m_sinceMark);
    m_keeping = false;
    m_sinceMark.clear();
}

void JournalWriter::perform(Durable &command)
{
    const bool stored = write(journal::encode(command.entry)) && m_descriptor >= 0 &&
                        ::fdatasync(m_descriptor) == 0;
    if (stored) {
        m_unsynced = false;
        m_lastSync = std::chrono::steady_clock::now();
    }
    {
        const std::lock_guard lock(m_mutex);
        *command.stored = stored;
        *command.done = true;
    }
    m_stored.notify_all();
}

bool JournalWriter::replaceFile(const QByteArray &bytes)
{
    closeFile();
    const QString fresh = m_path + QStringLiteral(".new");
    const int descriptor = ::open(QFile::encodeName(fresh).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool written =
        descriptor >= 0 && writeAll(descriptor, bytes) && ::fdatasync(descriptor) == 0 &&
        ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) == 0;
    if (!written) {
        logOnce(QStringLiteral("The record of unsaved changes %1 could not be written: %2\n")
                    .arg(m_path, systemReason()));
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(QFile::encodeName(fresh).constData());
        return false;
    }
    syncFolderOf(m_path);
    ::close(descriptor);
    m_descriptor =
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    m_size = bytes.size();
    m_unsynced = false;
    m_lastSync = std::chrono::steady_clock::now();
    return m_descriptor >= 0;
}

bool JournalWriter::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    if (m_descriptor < 0 || !writeAll(m_descriptor, bytes)) {
        logOnce(
            QStringLiteral("The record of unsaved changes %1 could not be written: %2\n")
                .arg(m_path, m_descriptor < 0 ? QStringLiteral("it is not open") : systemReason()));
        return false;
    }
    m_size += bytes.size();
    m_unsynced = true;
    return true;
}

void JournalWriter::syncIfDue(bool force)
{
    if (!m_unsynced || m_descriptor < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now < m_lastSync + kSyncInterval)
        return;
    ::fdatasync(m_descriptor);
    m_lastSync = now;
    m_unsynced = false;
}

void JournalWriter::closeFile()
{
    if (m_descriptor < 0)
        return;
    if (m_unsynced)
        ::fdatasync(m_descriptor);
    ::close(m_descriptor);
    m_descriptor = -1;
    m_unsynced = false;
}

void JournalWriter::logOnce(const QString &message)
{
    if (std::exchange(m_failureLogged, true))
        return;
    lq::log(message);
}
