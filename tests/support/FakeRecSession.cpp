/*
 * Stands in for a recording engine: every call appends its name to calls and takes its answer from
 * script. Flags track preview, recording, writing and saving. Each session lists file names from a
 * running number, and optionally writes the files. The test drives the engine's own events through
 * beginNextFile, reportWritingStarted, finishWriting and failRecording.
 */
#include "support/FakeRecSession.h"

#include "engines/LQMediaFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace lq::test {

bool FakeRecSession::previewAudio()
{
    calls.append(QStringLiteral("previewAudio"));
    // Once on, a preview stays on until stopped, even when a later call is scripted to fail.
    m_previewingAudio = m_previewingAudio || script.previewAudio;
    return script.previewAudio;
}

bool FakeRecSession::previewVideo()
{
    calls.append(QStringLiteral("previewVideo"));
    m_previewingVideo = m_previewingVideo || script.previewVideo;
    return script.previewVideo;
}

bool FakeRecSession::stopAudioPreview()
{
    calls.append(QStringLiteral("stopAudioPreview"));
    // Answers whether a preview was on, and turns it off.
    return std::exchange(m_previewingAudio, false);
}

bool FakeRecSession::stopVideoPreview()
{
    calls.append(QStringLiteral("stopVideoPreview"));
    return std::exchange(m_previewingVideo, false);
}

bool FakeRecSession::startRecording(const QString &fileStem, bool audio, bool video)
{
    calls.append(QStringLiteral("startRecording"));
    // Refused, though still logged, when scripted to fail or already recording.
    if (!script.startRecording || m_recording)
        return false;
    m_recording = true;
    m_writing = true;
    m_stem = fileStem;
    m_audio = audio;
    m_video = video;
    m_files.clear();
    // Without continuesNumbering, each session's files count from 0 again.
    if (!script.continuesNumbering)
        m_nextFileNumber = 0;
    // The session's first file is listed from the start, so reportWritingStarted has a name to
    // send.
    addFile();
    if (script.reportsStartAtOnce)
        reportWritingStarted();
    return true;
}

bool FakeRecSession::stopRecording(QStringList *files)
{
    calls.append(QStringLiteral("stopRecording"));
    if (!script.stopRecording || !m_recording)
        return false;
    m_recording = false;
    // files is left untouched unless the stop succeeds and reportsFilesOnStop is set.
    if (files && script.reportsFilesOnStop)
        *files = m_files;
    // Otherwise writingFile() stays true after the stop until finishWriting() is called.
    if (script.finishesWritingOnStop)
        finishWriting();
    return true;
}

bool FakeRecSession::nowInterval(double *seconds)
{
    calls.append(QStringLiteral("nowInterval"));
    if (!script.nowInterval)
        return false;
    *seconds = *script.nowInterval;
    return true;
}

void FakeRecSession::resetSession()
{
    calls.append(QStringLiteral("resetSession"));
}

bool FakeRecSession::prepareToSave(QStringList *files)
{
    calls.append(QStringLiteral("prepareToSave"));
    if (files)
        *files = m_files;
    return script.prepareToSave;
}

void FakeRecSession::startMerge()
{
    calls.append(QStringLiteral("startMerge"));
}

void FakeRecSession::beginNextFile()
{
    // Outside a recording no further file begins.
    if (m_recording)
        addFile();
}

void FakeRecSession::reportWritingStarted(double secondsAgo)
{
    if (!m_files.isEmpty())
        sendDidStartRecordingToOutputFile(
            QUrl::fromLocalFile(QFileInfo(m_stem).dir().filePath(m_files.first())), secondsAgo);
}

void FakeRecSession::finishWriting()
{
    // Sends the completion at most once per started session.
    if (!m_writing)
        return;
    m_writing = false;
    sendSessionRecordingCompleted();
}

void FakeRecSession::failRecording()
{
    // Drops both flags and sends the signal whatever the state was.
    m_recording = false;
    m_writing = false;
    sendRecordingStopped();
}

void FakeRecSession::addFile()
{
    // The number advances even when no file is written, so names are the same whether createsFiles
    // is on or off.
    const QString path = LQMediaFileNames::fileName(m_stem, m_nextFileNumber++);
    m_files.append(QFileInfo(path).fileName());
    if (!script.createsFiles)
        return;
    QFile file(path);
    // When the folder is missing, the open fails and the name stays listed anyway.
    if (file.open(QIODevice::WriteOnly))
        file.write(m_files.last().toUtf8());
}

} // namespace lq::test
