// The diagnosis document and the export's names: one golden document covering every element,
// the empty-element rules, the escaping of the interpretation, the user folder and file
// names, and the file written in one piece.
#include "spo2/review/DiagnosisExport.h"

#include "tests/support/LocalTimePoint.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Figures that exercise every formatting rule at once. Index 0 lands in the spo2 elements and
// index 1 in the pulse elements. Some zero and negative values sit where the document leaves the
// element empty, and others where it writes 0.0.
DiagnosisFigures Golden()
{
    DiagnosisFigures f;
    // The carriage return and line feed, angle brackets and ampersand show in the golden content
    // which characters are escaped and that line breaks stay as typed.
    f.interpretation = L"Mild desaturation\r\nsee <note> & follow-up";
    f.eventCount[0] = 12;
    f.eventCount[1] = 3;
    f.eventSeconds[0] = 90;
    f.eventSeconds[1] = 48;
    f.avgDuration[0] = 7.5;
    f.avgDuration[1] = 0.0;
    f.eventIndex[0] = 1.7;
    f.eventIndex[1] = 0.4;
    f.artifactPercent[0] = 3.2;
    f.artifactPercent[1] = 0.0;
    f.adjustedIndex[0] = 0.0;
    f.adjustedIndex[1] = -1.0;
    f.basalSpO2 = 95.4;
    f.secondsBelowLevel = 600;
    f.eventsBelowLevel = 4;
    f.minSpO2 = 81;
    f.eventMinAverage = 84.333;
    f.eventMinAverageBelowLevel = 0.0;
    f.avgPulse = 68.2;
    f.minPulse = 52;
    f.spo2Drop = 4;
    f.spo2MinDuration = 10;
    f.pulseChange = 6;
    f.pulseMinDuration = 8;
    f.criteriaLevel = 88;
    return f;
}

TEST(DiagnosisXml, GoldenDocumentCoversEveryElement)
{
    // Event seconds 90 and 48 appear as minutes, 1.5 and 0.8, and 600 seconds below level as 10.0.
    // 84.333 is cut to one decimal, 84.3. The pulse average of 0.0, the adjusted pulse index of
    // -1.0 and the zero event minimum below level give empty elements, while a zero artifact
    // percent and a zero adjusted SpO2 index are written as 0.0. max_time 180, oscillation 1 and
    // max_avg 2 are not taken from the figures.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><diagnosis><title></title>"
        "<content>Mild desaturation\r\nsee &lt;note&gt; &amp; follow-up</content>"
        "<analy_result><event>"
        "<totle><spo2>12</spo2><pulse>3</pulse></totle>"
        "<time><spo2>1.5</spo2><pulse>0.8</pulse></time>"
        "<avg><spo2>7.5</spo2><pulse></pulse></avg>"
        "<index><spo2>1.7</spo2><pulse>0.4</pulse></index>"
        "<artifact><spo2>3.2</spo2><pulse>0.0</pulse></artifact>"
        "<artifact_index><spo2>0.0</spo2><pulse></pulse></artifact_index>"
        "</event><spo2>"
        "<basal>95.4</basal><time_low>10.0</time_low><event_low>4</event_low><min>81</min>"
        "<event_min_avg>84.3</event_min_avg><event_min_avg_low></event_min_avg_low>"
        "</spo2><pulse><avg>68.2</avg><min>52</min></pulse></analy_result>"
        "<analy_para><spo2><drop>4</drop><min_time>10</min_time><max_time>180</max_time>"
        "<oscillation>1</oscillation><max_avg>2</max_avg><criteria>88</criteria></spo2>"
        "<pulse><drop>6</drop><time>8</time></pulse></analy_para></diagnosis>";
    EXPECT_EQ(BuildDiagnosisXml(Golden()), expected);
}

// change edits fresh golden figures. present must be found in the resulting document, and absent,
// when not empty, must not.
struct EdgeCase {
    const char* name;
    void (*change)(DiagnosisFigures&);
    const char* present; // a piece the document holds
    const char* absent;  // one it must not hold ("" for none)
};

// A basal of 126.5 or 127.49 gives an empty element while 126.4 is written, so a basal that rounds
// to 127 or more is left out. A lowest SpO2 of 127 empties its element too, and a zero adjusted
// pulse index is written although -1.0 is not.
const EdgeCase kEdges[] = {
    {"NoEvents",
     [](DiagnosisFigures& f) {
         // With no events the counts and minutes are still written, as 0 and 0.0, but both average
         // durations are empty.
         f.eventCount[0] = f.eventCount[1] = 0;
         f.eventSeconds[0] = f.eventSeconds[1] = 0;
         f.avgDuration[0] = f.avgDuration[1] = 0;
     },
     "<totle><spo2>0</spo2><pulse>0</pulse></totle><time><spo2>0.0</spo2><pulse>0.0</pulse></time>"
     "<avg><spo2></spo2><pulse></pulse></avg>",
     ""},
    {"BasalRoundingTo127", [](DiagnosisFigures& f) { f.basalSpO2 = 126.5; }, "<basal></basal>", ""},
    {"BasalJustBelow127.5", [](DiagnosisFigures& f) { f.basalSpO2 = 127.49; }, "<basal></basal>", ""},
    {"Basal126.4", [](DiagnosisFigures& f) { f.basalSpO2 = 126.4; }, "<basal>126.4</basal>", ""},
    {"LowestSpO2Missing", [](DiagnosisFigures& f) { f.minSpO2 = 127; },
     "<event_low>4</event_low><min></min>", ""},
    {"PulseMissing",
     [](DiagnosisFigures& f) {
         // A minimum pulse of 255 together with an average of 255.0 empties both pulse elements.
         f.minPulse = 255;
         f.avgPulse = 255.0;
     },
     "<pulse><avg></avg><min></min></pulse>", ""},
    {"AdjustedIndexZeroIsWritten", [](DiagnosisFigures& f) { f.adjustedIndex[1] = 0.0; },
     "<artifact_index><spo2>0.0</spo2><pulse>0.0</pulse></artifact_index>", ""},
    {"MinutesKeepTheirFraction", [](DiagnosisFigures& f) { f.secondsBelowLevel = 90; }, "<time_low>1.5</time_low>", ""},
    {"TinyEventMinimumIsEmpty", [](DiagnosisFigures& f) { f.eventMinAverage = 0.000009; },
     "<event_min_avg></event_min_avg>", ""},
    {"EmptyInterpretation", [](DiagnosisFigures& f) { f.interpretation.clear(); }, "<content></content>", ""},
    {"LineBreaksStayAsTyped", [](DiagnosisFigures&) {}, "desaturation\r\nsee", "\r\r\n"},
    {"NonAsciiAsUtf8", [](DiagnosisFigures& f) { f.interpretation = L"S\u00e4ttigung \u4f4e"; },
     "<content>S\xC3\xA4ttigung \xE4\xBD\x8E</content>", "\xEF\xBB\xBF"},
};

TEST(DiagnosisXml, EmptyElementsAndTexts)
{
    // Each case starts again from the golden figures, so one case's edit never carries into the
    // next.
    for (const EdgeCase& c : kEdges) {
        DiagnosisFigures f = Golden();
        c.change(f);
        const std::string xml = BuildDiagnosisXml(f);
        EXPECT_NE(xml.find(c.present), std::string::npos) << c.name << "\n" << xml;
        // An empty absent string means there is nothing to check. find on an empty string always
        // matches at 0, so that check is skipped.
        if (*c.absent) {
            EXPECT_EQ(xml.find(c.absent), std::string::npos) << c.name;
        }
    }
}

// An interpretation can hold anything the user typed: it reads back as typed and never adds
// elements of its own.
TEST(DiagnosisXml, InterpretationCannotBreakTheDocument)
{
    // Markup characters, a closing tag followed by a forged title, text that is already escaped,
    // and a CDATA section. Each must come back exactly as typed.
    const std::wstring texts[] = {L"SpO2 < 88 & pulse > 100", L"</content><title>forged</title><content>",
                                  L"&amp; already", L"<![CDATA[x]]>"};
    for (const std::wstring& text : texts) {
        DiagnosisFigures f = Golden();
        f.interpretation = text;
        const std::string xml = BuildDiagnosisXml(f);
        // Parsing the document, rather than comparing strings, shows how a reader sees it. A
        // second title element would mean the text added markup of its own.
        QXmlStreamReader reader(QByteArray::fromStdString(xml));
        int titles = 0;
        QString content;
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement()) {
                continue;
            }
            if (reader.name() == QStringLiteral("title")) {
                ++titles;
            } else if (reader.name() == QStringLiteral("content")) {
                // readElementText resolves the entities, so the result can be compared with the
                // text as typed.
                content = reader.readElementText();
            }
        }
        // A reader error here would mean the interpretation broke the document's structure.
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(content.toStdWString(), text);
    }
}

TEST(DiagnosisNames, UserFolderAndFileNames)
{
    const auto when = LocalTimePoint(2019, 5, 3, 14, 5, 9);
    struct NameCase {
        std::wstring user;
        const char* folder;
        const char* base;
    };
    const NameCase cases[] = {
        {L" Test/User ", "Test-User", "Test-User_20190503140509"},
        {L"..", "--", "--_20190503140509"},
        {L"\t.\t", "-", "-_20190503140509"},
        {L"A. B.", "A. B.", "A. B._20190503140509"},
        {L"a:b*c?d\"e<f>g|h\\i", "a-b-c-d-e-f-g-h-i", "a-b-c-d-e-f-g-h-i_20190503140509"},
    };
    for (const NameCase& c : cases) {
        const DiagnosisFiles files = DiagnosisFileNames("/out", c.user, when);
        EXPECT_EQ(files.folder, fs::path("/out") / c.folder);
        EXPECT_EQ(files.xml, fs::path("/out") / c.folder / (std::string(c.base) + ".xml"));
        EXPECT_EQ(files.image, fs::path("/out") / c.folder / (std::string(c.base) + ".jpg"));
        // Never outside the chosen folder.
        EXPECT_EQ(files.folder.parent_path(), fs::path("/out"));
    }
    // The stamp is a four-digit year followed by month, day, hour, minute and second, each as two
    // digits, with nothing between them.
    EXPECT_EQ(DiagnosisTimeStamp(TimeFields(2026, 12, 31, 23, 59, 58)), L"20261231235958");
}

TEST(DiagnosisFile, WrittenWholeAndReplacedOnTheSecondExport)
{
    TempFolder folder;
    const DiagnosisFiles files = DiagnosisFileNames(folder.Path(), L"Test User", LocalTimePoint(2019, 5, 3, 14, 5, 9));
    const FolderHandle user = MakeDiagnosisFolder(files);
    ASSERT_TRUE(user);
    // A second call finds the user's folder already there and still succeeds.
    ASSERT_TRUE(MakeDiagnosisFolder(files)) << "the user's own folder is used again";
    ASSERT_TRUE(fs::is_directory(files.folder));
    // The folder is made with read, write and search rights for its owner only.
    EXPECT_EQ(fs::status(files.folder).permissions() & fs::perms::all, fs::perms::owner_all);

    DiagnosisFigures f = Golden();
    // Writing goes through the held folder handle, so only the file name is passed, never the full
    // path.
    const fs::path xml = files.xml.filename();
    ASSERT_TRUE(WriteDiagnosisXml(user, xml, f));
    f.eventCount[0] = 99;
    ASSERT_TRUE(WriteDiagnosisXml(user, xml, f)); // the same second again: overwritten
    // The file holds exactly the second document, so the second write replaced the file instead of
    // appending to it.
    EXPECT_EQ(ReadFileBytes(files.xml), BuildDiagnosisXml(f));

    EXPECT_FALSE(WriteDiagnosisXml(FolderHandle(), xml, f)) << "no folder held";
}

// The document and its picture are one export: when the picture cannot be written, the
// document written just before goes again; the file that could not be written is told (when
// the document cannot, no picture is written).
TEST(DiagnosisFile, ThePairIsWrittenWholeOrNotAtAll)
{
    const struct {
        const char* what;
        bool documentRefused;   // a folder stands where the document goes
        bool pictureRefused;    // a folder stands where the picture goes
        std::string picture;
        bool written;
    } cases[] = {
        {"both written", false, false, "JPEG bytes", true},
        {"the picture refused", false, true, "JPEG bytes", false},
        {"no picture to write", false, false, "", false},
        {"the document refused", true, false, "JPEG bytes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const DiagnosisFiles files = DiagnosisFileNames(folder.Path(), L"Test User", LocalTimePoint(2019, 5, 3, 14, 5, 9));
        const FolderHandle user = MakeDiagnosisFolder(files);
        ASSERT_TRUE(user);
        // A folder created at the file's path makes opening that file for writing fail.
        if (c.documentRefused) {
            fs::create_directory(files.xml);
        }
        if (c.pictureRefused) {
            fs::create_directory(files.image);
        }
        std::vector<fs::path> told;
        EXPECT_EQ(WriteDiagnosisFiles(user, files, Golden(), c.picture,
                                      [&](const fs::path& file, const std::wstring& reason) {
                                          told.push_back(file);
                                          // The expected reason is the system's error text for
                                          // writing onto a directory.
                                          EXPECT_EQ(reason, L"Is a directory");
                                      }),
                  c.written);
        // After a failed export neither file may remain as a regular file. An empty picture writes
        // nothing at all.
        EXPECT_EQ(fs::is_regular_file(files.xml), c.written);
        EXPECT_EQ(fs::is_regular_file(files.image), c.written);
        if (c.written) {
            EXPECT_EQ(ReadFileBytes(files.xml), BuildDiagnosisXml(Golden()));
            EXPECT_EQ(ReadFileBytes(files.image), c.picture);
        }
        // Only the file that failed is told: the document when it was refused, otherwise the
        // picture. An empty picture is refused without any report.
        EXPECT_EQ(told, c.documentRefused  ? std::vector<fs::path>{files.xml}
                        : c.pictureRefused ? std::vector<fs::path>{files.image}
                                           : std::vector<fs::path>{});
    }
}

} // namespace
