// Other processes' requests reaching a running SpO2: the program's real start-up and main
// window, run modally in a process of its own with a scripted user on its dialogs, and this
// test as the other process (a host program) sending over the instance channel.
#include "common/text/CodePage.h"
#include "platform/PrivateMessages.h"
#include "platform/SingleInstance.h"
#include "spo2/ui/Companions.h"
#include "spo2/ui/MainCommands.h"
#include "tests/support/LongRecording.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QSharedMemory>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OtherProcessRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        m_program = m_root / "SpO2";
        fs::create_directories(m_program / "Data");
        fs::create_directories(m_program / "Language");
        fs::copy_file(SourceFolder() / "res/spo2/Language/English.lng", m_program / "Language/English.lng");
        WriteFileBytes(m_program / "SpO2.ini",
                       std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(L"[General]\r\nLanguage=English.lng\r\n"));
        m_instance = QString::fromStdString((m_socketFolder / "spo2").string());
    }

    void TearDown() override
    {
        if (m_spo2 && m_spo2->state() != QProcess::NotRunning) {
            m_spo2->kill();
            m_spo2->waitForFinished(5000);
        }
    }

    fs::path WriteRecording(const std::string& name, int seconds)
    {
        LongRecordingOptions options;
        options.seconds = seconds;
        options.userName = L"Alvar Night";
        const fs::path path = m_program / "Data" / name;
        EXPECT_TRUE(WriteLongRecording(path, options));
        return path;
    }

    // SpO2 with its main window up and the scripted user answering: the file dialog picks
    // openFile, message boxes get their first button.
    void StartSpO2(const fs::path& openFile)
    {
        m_spo2 = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SPO2_INSTANCE_NAME", m_instance);
        environment.insert("SCRIPTED_MAIN_STAYS", "1");
        environment.insert("SCRIPTED_OPEN_FILE", QString::fromStdString(openFile.string()));
        environment.insert("TMPDIR", QString::fromStdString(m_tmp.Path().string()));
        m_spo2->setProcessEnvironment(environment);
        m_spo2->setProcessChannelMode(QProcess::SeparateChannels);
        m_spo2->start(SCRIPTED_START, {QString::fromLatin1(QByteArray(m_program.c_str()).toHex())});
        ASSERT_TRUE(m_spo2->waitForStarted(5000));
        ASSERT_TRUE(WaitForLine("MAIN English.lng")) << Transcript();
        ASSERT_TRUE(WaitForLine("VIEW 0")) << Transcript();
    }

    // Reads what the scripted user reports until the line has come (count times), or the
    // time is up or SpO2 has ended.
    bool WaitForLine(const QString& line, int timeoutMs = 30000, int count = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_lines.count(line) < count) {
            if (timer.elapsed() > timeoutMs || m_spo2->state() == QProcess::NotRunning) {
                ReadLines();
                return m_lines.count(line) >= count;
            }
            m_spo2->waitForReadyRead(50);
            ReadLines();
        }
        return true;
    }

    void ReadLines()
    {
        m_pendingOutput += m_spo2->readAllStandardOutput();
        for (qsizetype end = m_pendingOutput.indexOf('\n'); end >= 0; end = m_pendingOutput.indexOf('\n')) {
            m_lines.push_back(QString::fromUtf8(m_pendingOutput.left(end)));
            m_pendingOutput.remove(0, end + 1);
        }
    }

    // SpO2 still runs a while later, with nothing on its error output that tells of a fault.
    void ExpectStillRunning()
    {
        m_spo2->waitForFinished(1000);
        ReadLines();
        EXPECT_EQ(m_spo2->state(), QProcess::Running)
            << "exit status " << m_spo2->exitStatus() << " code " << m_spo2->exitCode() << "\n" << Transcript();
        EXPECT_FALSE(m_lines.contains("END")) << Transcript();
    }

    std::string Transcript()
    {
        ReadLines();
        return m_lines.join('\n').toStdString() + "\n--- errors:\n" + m_spo2->readAllStandardError().toStdString();
    }

    // The open-file request, as another process sends it, up to the review of the file.
    void OpenInTheReview(const fs::path& recording)
    {
        ASSERT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_OPEN_FILE, 0, 0, L""}));
        ASSERT_TRUE(WaitForLine(QStringLiteral("FILE ") + QString::fromStdString(recording.string()))) << Transcript();
        ASSERT_TRUE(WaitForLine("VIEW 2")) << Transcript();
    }

    TempFolder m_root;
    TempFolder m_socketFolder; // socket paths are short
    TempFolder m_tmp;          // SpO2's and the host's temporary folder (the host's memory is named in it)
    fs::path m_program;
    QString m_instance;
    std::unique_ptr<QProcess> m_spo2;
    QByteArray m_pendingOutput;
    QStringList m_lines;
};

TEST_F(OtherProcessRequests, AnOpenedRecordingKeepsSpO2RunningInTheReview)
{
    const fs::path recording = WriteRecording("night.SpO2", 3 * 3600);
    StartSpO2(recording);
    OpenInTheReview(recording);
    ExpectStillRunning();
    // The window still serves the channel: another request opens the file anew.
    EXPECT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_OPEN_FILE, 0, 0, L""}));
    EXPECT_TRUE(WaitForLine(QStringLiteral("FILE ") + QString::fromStdString(recording.string()), 30000, 2))
        << Transcript();
    ExpectStillRunning();
    EXPECT_EQ(m_lines.filter("VIEW ").last(), "VIEW 2") << Transcript();
}

TEST_F(OtherProcessRequests, AConnectRequestWhoseSenderHasGoneLeavesSpO2RunningWhenTheDialogCloses)
{
    StartSpO2(m_program / "Data" / "none.SpO2");
    // The sender disconnects at once; the Connect Device dialog is closed half a second later.
    ASSERT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_CONNECT, 0, 0, L""}));
    ASSERT_TRUE(WaitForLine("CONNECT")) << Transcript();
    ExpectStillRunning();
    // And the channel still serves: a second request opens the dialog again.
    ASSERT_TRUE(SingleInstance::Send(m_instance, {WM_EXT_CONNECT, 0, 0, L""}));
    ASSERT_TRUE(WaitForLine("CONNECT", 30000, 2)) << Transcript();
    ExpectStillRunning();
}

TEST_F(OtherProcessRequests, AHostsGenerateReportWritesTheReportFilesAndAcknowledges)
{
    const fs::path recording = WriteRecording("night.SpO2", 8 * 3600);
    const fs::path data = recording.parent_path();
    // The host program's files: the report type beside the recording, the PNG switch in the
    // Common folder beside SpO2's.
    WriteFileBytes(data / "night.bas", "ID=7;TYPE=Portable;");
    WriteFileBytes(m_root / "Common/Settings.ini", "[REPORT]\r\nPNG=1\r\n");

    // The host's memory, waiting for SpO2's word at byte 1024 (named in the temporary
    // folder both use, so no other test's host meets it).
    const ScopedEnvironment tmp("TMPDIR", m_tmp.Path().string());
    QSharedMemory host(QString::fromLatin1(HostMappingName));
    ASSERT_TRUE(host.create(HostMappingMinSize, QSharedMemory::ReadWrite)) << host.errorString().toStdString();
    std::memset(host.data(), 0, HostMappingMinSize);
    const auto acknowledged = [&host] {
        const auto* bytes = static_cast<const unsigned char*>(host.constData()) + HostAcknowledgeOffset;
        return std::vector<unsigned char>(bytes, bytes + 4) == std::vector<unsigned char>{1, 0, 0, 0};
    };

    StartSpO2(recording);
    // Outside the review the command does nothing.
    const InstanceMessage generate{WM_COMMAND, MainCommand::GenerateReport, 0, L""};
    ASSERT_TRUE(SingleInstance::Send(m_instance, generate));
    OpenInTheReview(recording);
    EXPECT_TRUE(m_lines.filter("BOX ").isEmpty()) << Transcript();
    // Another command of the menu is not the host's to send.
    ASSERT_TRUE(SingleInstance::Send(m_instance, {WM_COMMAND, MainCommand::Close, 0, L""}));

    ASSERT_TRUE(SingleInstance::Send(m_instance, generate));
    ASSERT_TRUE(WaitForLine("BOX Venmora | Are you sure you want to generate report?")) << Transcript();
    ASSERT_TRUE(WaitForLine("WAIT", 120000)) << Transcript();
    QElapsedTimer waited;
    waited.start();
    while (!acknowledged() && waited.elapsed() < 30000 && m_spo2->state() == QProcess::Running) {
        m_spo2->waitForFinished(50);
    }
    EXPECT_TRUE(acknowledged()) << Transcript();
    EXPECT_EQ(m_lines.filter("BOX ").size(), 1) << Transcript(); // the question only
    EXPECT_EQ(m_lines.filter("VIEW ").last(), "VIEW 2") << "the review stays open\n" << Transcript();
    ExpectStillRunning();

    // The PDF and both page bundles beside the recording; the page files went into them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"night.SpO2", "night.bas", "night.pdf", "night.pngunite",
                                               "night.pngunite.lzma"}));
    EXPECT_GT(fs::file_size(data / "night.pdf"), 0u);
    EXPECT_GT(fs::file_size(data / "night.pngunite"), 0u);
    const std::string packed = ReadFileBytes(data / "night.pngunite.lzma");
    ASSERT_GT(packed.size(), 13u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x5D); // LZMA-Alone
}

} // namespace
