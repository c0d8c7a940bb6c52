// Every name Merlix makes below a folder another user may write, against everything that user
// can put under it first (tests/support/Planted.h): the joint recording's set of names beside
// the data folder, and the names segments are set aside under in it. Merlix's own window runs
// the merge; nothing of the user's may come to harm: a taken joint name is left as it was and
// the merge is written under the next free set, and a segment that cannot take its set-aside
// name keeps its own, the box naming that name and why. A file of the user's others may open
// under the day log's name gets no entry.
#include "common/base/Clock.h"
#include "common/files/Paths.h"
#include "common/language/LngTable.h"
#include "merge/MergeDataFolder.h"
#include "merge/dialogs/MergeDlg.h"
#include "tests/support/LocalTimePoint.h"
#include "tests/support/LogText.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Planted.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SegmentBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/dialogs/ToldBoxes.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Merlix's steps, each with the name it makes.
enum class Step {
    JointRecording,   // the joint recording beside the data folder
    JointText,        // its text file,
    JointMinutesCsv,  // the samples a minute
    JointSecondsCsv,  // and the samples a second
    DataSetAside,     // a segment that cannot be read, set aside at the scan
    OverlapSetAside,  // a segment the next one overlaps, set aside by the merge
    DayLog,           // log/<yyyy-mm-dd>.txt in the program folder, the day's log, appended to by the scan
};

const char* StepName(Step step)
{
    switch (step) {
    case Step::JointRecording:
        return "JointRecording";
    case Step::JointText:
        return "JointText";
    case Step::JointMinutesCsv:
        return "JointMinutesCsv";
    case Step::JointSecondsCsv:
        return "JointSecondsCsv";
    case Step::DataSetAside:
        return "DataSetAside";
    case Step::OverlapSetAside:
        return "OverlapSetAside";
    case Step::DayLog:
        return "DayLog";
    }
    return "?";
}

const std::vector<Step> kEveryStep = {Step::JointRecording, Step::JointText,    Step::JointMinutesCsv,
                                      Step::JointSecondsCsv, Step::DataSetAside, Step::OverlapSetAside};

using Row = PlantedRow<Step>;

// The tail of the step's name in the joint recording's set.
const char* JointTail(Step step)
{
    switch (step) {
    case Step::JointText:
        return ".txt";
    case Step::JointMinutesCsv:
        return "_60.csv";
    case Step::JointSecondsCsv:
        return ".csv";
    default:
        return ".SpO2";
    }
}

bool IsJointName(Step step)
{
    return step != Step::DataSetAside && step != Step::OverlapSetAside;
}

// A data folder "<root>/A/Seg" of Ann's two segments, the first overlapped by the second, and
// Eve's that holds no sample; the user's alone, as SpO2 writes them.
class MerlixWorld {
public:
    MerlixWorld()
    {
        fs::create_directories(m_program.Path() / "log");
        fs::create_directories(Data());
        for (const auto& [start, index, count] : {std::tuple{SpO2DateTime{2021, 6, 1, 22, 0, 0}, 1, 120},
                                                  std::tuple{SpO2DateTime{2021, 6, 1, 22, 1, 0}, 2, 120}}) {
            Segment segment = Segment::FourByte(count, start, index);
            segment.userName = L"Ann";
            segment.dataIndex = index;
            Keep(segment.Write(Data()));
        }
        Segment empty = Segment::FourByte(0, {2021, 6, 1, 23, 0, 0});
        empty.userName = L"Eve";
        empty.userIndex = 2;
        m_empty = Keep(empty.Write(Data()));
        GetMergeDataFolder() = Paths::ToWide(Data());
        LoadLanguage(L"");
        const auto now = LocalTimePoint(2024, 3, 5, 14, 7, 9);
        Clock::SetNowSource([now] { return now; });
    }
    ~MerlixWorld()
    {
        Clock::SetNowSource({});
        GetMergeDataFolder().clear();
    }

    fs::path Parent() const { return m_root.Path() / "A"; }
    fs::path Data() const { return Parent() / "Seg"; }
    // The first choice of the joint recording's name.
    fs::path Joint() const { return Parent() / "Ann_1_0_Seg-20240305140709joint.SpO2"; }

    // The name the step makes.
    fs::path Name(Step step) const
    {
        switch (step) {
        case Step::DataSetAside:
            return m_empty.string() + ".data_err";
        case Step::OverlapSetAside:
            return (Data() / "Ann_1_1_20210601220000_1.part").string() + ".overlap_err";
        default: {
            fs::path name = Joint();
            name.replace_extension();
            return name.string() + JointTail(step);
        }
        }
    }

    // The step's name in the next set of names, "<first stem>-<six characters><tail>", where the
    // merge went; empty when it wrote none.
    fs::path Written(Step step) const
    {
        const std::string stem = Joint().stem().string() + "-";
        const std::string tail = JointTail(step);
        for (const auto& entry : fs::directory_iterator(Parent())) {
            const std::string name = entry.path().filename().string();
            if (name.size() == stem.size() + 6 + tail.size() && name.starts_with(stem) && name.ends_with(tail))
                return entry.path();
        }
        return {};
    }

    // One start of Merlix and a press of Merge, every box answered; what it said.
    std::vector<std::wstring> Merge() const
    {
        ToldBoxes boxes;
        CMergeDlg dialog;
        dialog.InitDialog();
        dialog.show();
        dialog.MergeButton()->click();
        return boxes.texts;
    }

private:
    static fs::path Keep(const fs::path& file)
    {
        ::chmod(file.c_str(), 0600);
        return file;
    }

public:
    fs::path Program() const { return m_program.Path(); }

private:
    TempProgramFolder m_program;
    TempFolder m_root;
    fs::path m_empty;
};

void RunStep(Step step, const PlantAt& plant, const PlantedCheck& check)
{
    MerlixWorld world;
    const fs::path shared = IsJointName(step) ? world.Parent() : world.Data();
    EXPECT_TRUE(MakeFolderBothMayWrite(shared, false));
    const fs::path name = world.Name(step);
    plant(name);
    PlantedStep done{shared, name, world.Merge()};
    if (IsJointName(step)) {
        done.instead = world.Written(step);
        EXPECT_FALSE(done.instead.empty()) << "no joint recording of the next set was written";
    }
    check(done);
}

// The day's log, in a log folder the other user could write when the file came under its name:
// the scan sets Eve's empty segment aside and logs it there. The log is written only into a file
// no one else may open.
void AppendDayLog(const PlantAt& plant, const PlantedCheck& check)
{
    MerlixWorld world;
    const fs::path name = PlantedDayLog(world.Program(), plant);
    const std::vector<std::wstring> told = world.Merge();
    EXPECT_NE(LogText(world.Program()).find(L"Eve"), std::wstring::npos) << "the entry did not reach the log";
    check(PlantedStep{name.parent_path(), name, told});
}

class SharedFolders : public PlantedRows<Step> {
protected:
    void SetUp() override
    {
        PlantedRows::SetUp();
        TestApp();
    }
};

TEST_P(SharedFolders, NothingOfTheUsersComesToHarm)
{
    RunRow([](Step step, const PlantAt& plant, const PlantedCheck& check) {
        if (step == Step::DayLog) {
            return AppendDayLog(plant, check);
        }
        RunStep(step, plant, check);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryNameAndPlant, SharedFolders, ::testing::ValuesIn(EveryPlantedRow(kEveryStep)),
                         PlantedRowTestName());
INSTANTIATE_TEST_SUITE_P(StoreFilesOthersMayOpen, SharedFolders,
                         ::testing::ValuesIn(EveryPlantedRow(std::vector<Step>{Step::DayLog}, kOwnReadablePlants)),
                         PlantedRowTestName());

} // namespace
