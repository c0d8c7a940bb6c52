// Starts the real SpO2 executable, offscreen, from a program folder of the test's own.
#include "common/text/CodePage.h"
#include "platform/SingleInstance.h"
#include "tests/support/OtherUser.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SourceFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Utf16File(const std::wstring& text)
{
    return std::string("\xFF\xFE", 2) + CodePage::WideToUtf16Le(text);
}

// How long SpO2 may take to start, to answer or to end before a test calls it a hang. A copy
// starts in a second or two alone, in tens of seconds under the sanitizers beside a parallel
// build and other tests; only a test that fails waits this out.
constexpr int kPatienceMs = 120000;

template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = kPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // A program folder far deeper than the 260 characters of a Windows path buffer.
        m_program = m_root.Path();
        while (m_program.string().size() < 300) {
            m_program /= "a-rather-long-folder-name";
        }
        fs::create_directories(m_program);
        fs::copy_file(SPO2_BINARY, m_program / "SpO2");
        m_instance = QString::fromStdString((m_socketFolder / "spo2").string());
    }

    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kPatienceMs);
            }
        }
    }

    void WriteSettings(const std::wstring& text) { WriteFileBytes(m_program / "SpO2.ini", Utf16File(text)); }
    std::string Settings() const { return ReadFileBytes(m_program / "SpO2.ini"); }
    static std::string Utf16(const std::wstring& text) { return CodePage::WideToUtf16Le(text); }

    QProcess& Start(const QStringList& arguments)
    {
        QProcess& process = Start(arguments, m_instance);
        EXPECT_TRUE(process.waitForStarted(kPatienceMs));
        return process;
    }
    // Starts without waiting for the program to be under way, so that two copies start at
    // the same instant.
    QProcess& Start(const QStringList& arguments, const QString& instance)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = m_environment;
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SPO2_INSTANCE_NAME", instance);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(m_root.Path().string()));
        process->start(QString::fromStdString((m_program / "SpO2").string()), arguments);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    TempFolder m_root;
    TempFolder m_socketFolder; // socket paths are short
    fs::path m_program;
    QString m_instance;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProgramStart, SecondCopyLeavesAtOnceWhileTheFirstRuns)
{
    WriteSettings(L"[General]\r\nLanguage=English.lng\r\n\r\n");
    QProcess& first = Start({"--btauth=8642"});
    ASSERT_TRUE(WaitFor([&] { return SingleInstance::IsRunning(m_instance, 200); }))
        << first.readAllStandardError().toStdString();

    QProcess& second = Start({});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(SingleInstance::IsRunning(m_instance, 200));

    // The first copy started in its own folder, however long its path.
    EXPECT_TRUE(fs::is_directory(m_program / "Data"));
    EXPECT_TRUE(fs::is_directory(m_program / "log"));
    EXPECT_NE(Settings().find(Utf16(L"[Password]\r\nShowPassword=0\r\n")), std::string::npos);

    // The Bluetooth PIN given on the command line is printed nowhere.
    first.kill();
    first.waitForFinished(kPatienceMs);
    const QByteArray printed = first.readAllStandardOutput() + first.readAllStandardError();
    EXPECT_FALSE(printed.contains("8642")) << printed.toStdString();
}

TEST_F(ProgramStart, OptionsDoNotSkipThePassword)
{
    WriteSettings(L"[General]\r\nLanguage=Chinese_Simplified.lng\r\n\r\n");
    QProcess& first = Start({"--Log=true"});
    // The password dialog waits; the main window (and with it the instance mark) does not
    // exist yet. The default digest has been stored for the dialog to check against.
    ASSERT_TRUE(WaitFor([&] {
        return Settings().find(Utf16(L"Password=da0c1bb263dcdc71158b9be64ac7a0f5\r\nShowPassword=1\r\n"))
            != std::string::npos;
    })) << first.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(SingleInstance::IsRunning(m_instance, 200));
    EXPECT_FALSE(fs::exists(m_program / "Data"));
}

TEST_F(ProgramStart, SecondStartDuringTheFirstOnesChooserLeavesAtOnce)
{
    // No language stored: the first copy waits in its chooser, with no main window yet.
    fs::create_directories(m_program / "Language");
    fs::copy_file(SourceFolder() / "res/spo2/Language/English.lng", m_program / "Language/English.lng");
    QProcess& first = Start({});
    // The claim comes before the settings file is first read (and created).
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_program / "SpO2.ini"); }))
        << first.readAllStandardError().toStdString();
    QThread::msleep(300); // well into the chooser

    QProcess& second = Start({});
    ASSERT_TRUE(second.waitForFinished(kPatienceMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(SingleInstance::IsRunning(m_instance, 200)); // still in the chooser
}

// Another user made the runtime folder in the shared temporary folder first: the program
// does not leave silently (as a second copy does) but says why, on its standard error and in
// a box that waits for the user, having started nothing else.
TEST_F(ProgramStart, WithoutAPrivateRuntimeFolderItSaysWhyInsteadOfLeaving)
{
    if (!OtherUser::Possible()) {
        GTEST_SKIP() << "only root can act as a second user";
    }
    const fs::path shared = OtherUser::MakeSharedFolder(m_socketFolder.Path());
    ASSERT_FALSE(shared.empty());
    const std::string taken = (shared / OtherUser::RuntimeFolderName()).string();
    ASSERT_TRUE(OtherUser::Run([&] { return ::mkdir(taken.c_str(), 0700) == 0; }));
    m_environment.insert("TMPDIR", QString::fromStdString(shared.string()));
    m_environment.remove("XDG_RUNTIME_DIR");
    WriteSettings(L"[General]\r\nLanguage=English.lng\r\n\r\n");
    const std::string settings = Settings();

    QProcess& refused = Start({}, QString()); // no name given: the program finds its own
    ASSERT_TRUE(refused.waitForStarted(kPatienceMs));
    refused.setReadChannel(QProcess::StandardError);
    const QByteArray why = QByteArray::fromStdString("SpO2: The program cannot start. ");
    const QByteArray problem = QByteArray::fromStdString(taken + " belongs to another user, nobody");
    QByteArray said;
    while (!said.contains(problem) && refused.waitForReadyRead(kPatienceMs)) {
        said += refused.readAllStandardError();
    }
    EXPECT_TRUE(said.contains(why)) << said.toStdString();
    EXPECT_GT(said.indexOf(problem), said.indexOf(why)) << said.toStdString();
    EXPECT_EQ(refused.state(), QProcess::Running); // the box waits for the user
    EXPECT_FALSE(fs::exists(m_program / "Data"));
    EXPECT_FALSE(fs::exists(m_program / "log"));
    EXPECT_EQ(Settings(), settings);
}

// Two copies started at the same instant, a hundred times (in ten runs of ten, which
// ctest can run side by side): each time exactly one opens its main window and the other
// leaves by itself. A copy that opened a window never leaves by itself, so "one left, one
// serves" is "exactly one main window".
class SimultaneousStarts : public ProgramStart, public ::testing::WithParamInterface<int> {};

TEST_P(SimultaneousStarts, OpenExactlyOneMainWindow)
{
    // Everything the start-up and the main window add is there: no copy ever writes.
    WriteSettings(L"[General]\r\nLanguage=English.lng\r\n\r\n[Password]\r\nShowPassword=0\r\n\r\n"
                  L"[Display Setting]\r\n\r\n[Signature Info]\r\n\r\n[Scan]\r\n\r\n"
                  L"[BLE Socket]\r\nPort=8888\r\n\r\n");
    const std::string settings = Settings();
    constexpr int kPairs = 10;
    constexpr int kPairsAtOnce = 5; // pairs run side by side, each with its own instance name

    struct Pair {
        QString instance;
        QProcess* copies[2] = {};
        bool decided = false;
    };
    for (int first = 0; first < kPairs; first += kPairsAtOnce) {
        std::vector<Pair> pairs(kPairsAtOnce);
        for (int i = 0; i < kPairsAtOnce; ++i) {
            const std::string name = "spo2-" + std::to_string(first + i);
            pairs[i].instance = QString::fromStdString((m_socketFolder / name).string());
            pairs[i].copies[0] = &Start({}, pairs[i].instance);
            pairs[i].copies[1] = &Start({}, pairs[i].instance);
        }
        for (Pair& pair : pairs) {
            EXPECT_TRUE(pair.copies[0]->waitForStarted(kPatienceMs) && pair.copies[1]->waitForStarted(kPatienceMs));
        }
        // Decided: one copy has left and the other serves its main window.
        const auto decided = [&pairs] {
            bool all = true;
            for (Pair& pair : pairs) {
                if (!pair.decided) {
                    const bool oneLeft = (pair.copies[0]->state() == QProcess::NotRunning) !=
                        (pair.copies[1]->state() == QProcess::NotRunning);
                    pair.decided = oneLeft && SingleInstance::IsRunning(pair.instance, 100);
                    all = all && pair.decided;
                }
            }
            return all;
        };
        const bool allDecided = WaitFor([&] {
            QCoreApplication::processEvents();
            return decided();
        });
        for (int i = 0; i < kPairsAtOnce; ++i) {
            const Pair& pair = pairs[i];
            SCOPED_TRACE("pair " + std::to_string(GetParam() * kPairs + first + i + 1));
            EXPECT_TRUE(pair.decided) << "copies running: " << (pair.copies[0]->state() != QProcess::NotRunning)
                                      << (pair.copies[1]->state() != QProcess::NotRunning);
            for (QProcess* copy : pair.copies) {
                if (copy->state() == QProcess::NotRunning) {
                    EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
                    EXPECT_EQ(copy->exitCode(), 0);
                } else {
                    copy->kill();
                }
            }
        }
        for (const Pair& pair : pairs) {
            for (QProcess* copy : pair.copies) {
                copy->waitForFinished(kPatienceMs);
            }
        }
        ASSERT_TRUE(allDecided) << "round from pair " << first;
    }
    EXPECT_EQ(Settings(), settings);
}

INSTANTIATE_TEST_SUITE_P(HundredPairs, SimultaneousStarts, ::testing::Range(0, 10),
                         [](const auto& info) { return "Pairs" + std::to_string(info.param * 10 + 1) + "To" +
                                                       std::to_string(info.param * 10 + 10); });

} // namespace
