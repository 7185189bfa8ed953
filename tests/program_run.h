#pragma once

// The program run as an operator runs it from a shell: its exit status and what it printed.

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace ledora::test {

struct Outcome {
    int exitCode = -1;  // -1 when it crashed or did not end in time
    QString out;
    QString err;
};

// `program` runs LEDORA_EXE as its last argument when given (another user, say).
inline Outcome runProgram(const QStringList& args,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          const QStringList& program = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const QStringList command = program + QStringList{QStringLiteral(LEDORA_EXE)} + args;
    process.start(command.first(), command.mid(1));
    EXPECT_TRUE(process.waitForFinished(120000)) << command.join(QLatin1Char(' ')).toStdString();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace ledora::test
