#pragma once

#include "platform/foundation/FileOperations.h"

#include <atomic>

namespace lq::test {

// The real file operations, counting the bytes written into files (whole files and appends)
// from any thread, while installed.
class CountingFileOperations final : public LocalFileOperations
{
public:
    CountingFileOperations();
    ~CountingFileOperations() override;
    CountingFileOperations(const CountingFileOperations &) = delete;
    CountingFileOperations &operator=(const CountingFileOperations &) = delete;

    qint64 written() const { return m_written.load(); }
    void reset() { m_written = 0; }

    bool writeFile(const QString &path, const QByteArray &data, Error *error) override;
    std::unique_ptr<AppendingFile> openAppending(const QString &path, Error *error) override;

private:
    class CountingFile;
    std::atomic<qint64> m_written{0};
    FileOperations *m_previous;
};

} // namespace lq::test
