/*
 * Installs itself as the current file operations when made and puts back the previous ones when
 * destroyed, so instances must be destroyed in reverse order of making. Whole-file writes and
 * appends through wrapped files both add to one atomic byte counter.
 */
#include "support/CountingFileOperations.h"

namespace lq::test {

class CountingFileOperations::CountingFile final : public AppendingFile
{
public:
    CountingFile(std::unique_ptr<AppendingFile> file, std::atomic<qint64> &written)
        : m_file(std::move(file)), m_written(written)
    {}
    bool append(QByteArrayView bytes, Error *error) override
    {
        // Counted before the append, so the bytes of a failed append are counted too.
        m_written += bytes.size();
        return m_file->append(bytes, error);
    }
    bool syncData(Error *error) override { return m_file->syncData(error); }
    bool truncate(qint64 size, Error *error) override { return m_file->truncate(size, error); }

private:
    std::unique_ptr<AppendingFile> m_file;
    // A reference to the owner's counter, so a file must not outlive the CountingFileOperations
    // that opened it.
    std::atomic<qint64> &m_written;
};

CountingFileOperations::CountingFileOperations() : m_previous(FileOperations::setCurrent(this))
{}

CountingFileOperations::~CountingFileOperations()
{
    FileOperations::setCurrent(m_previous);
}

bool CountingFileOperations::writeFile(const QString &path, const QByteArray &data, Error *error)
{
    m_written += data.size();
    return LocalFileOperations::writeFile(path, data, error);
}

std::unique_ptr<AppendingFile> CountingFileOperations::openAppending(const QString &path,
                                                                     Error *error)
{
    std::unique_ptr<AppendingFile> file = LocalFileOperations::openAppending(path, error);
    // A failed open passes through as null, unwrapped.
    return file ? std::make_unique<CountingFile>(std::move(file), m_written) : nullptr;
}

} // namespace lq::test
