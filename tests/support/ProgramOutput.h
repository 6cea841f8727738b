#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace lq::test {

// What an installed program writes on its standard output, run in a plain environment (some fail
// under the tests' XDG folders) with home as its home; a failure to run or to end well is a
// test failure.
inline QByteArray programOutput(const QString &program, const QStringList &arguments,
                                const QString &home)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().data();
    return process.readAllStandardOutput();
}

} // namespace lq::test
