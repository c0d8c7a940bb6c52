// The user information dialog: name, age, sex, height, weight, nationality and comment of
// the person a recording belongs to, and in the save modes the file name. It never touches
// a file; the caller fills it, runs it and reads the values back after Save.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

#include <QRect>

#include <string>

class CDlgUserInfo : public TemplateDialog {
public:
    static constexpr int IDC_EDIT_NAME = 1011;
    static constexpr int IDC_EDIT_AGE = 1012;
    static constexpr int IDC_COMBO_SEX = 1014;
    static constexpr int IDC_EDIT_HEIGHT = 1015;
    static constexpr int IDC_EDIT_WEIGHT = 1016;
    static constexpr int IDC_EDIT_NATIONALITY = 1049;
    static constexpr int IDC_EDIT_COMMENT = 1019;
    static constexpr int IDC_EDIT_FILENAME = 1020;
    static constexpr int IDC_STATIC_NAME = 1005;
    static constexpr int IDC_STATIC_AGE = 1006;
    static constexpr int IDC_STATIC_SEX = 1007;
    static constexpr int IDC_STATIC_HEIGHT = 1008;
    static constexpr int IDC_STATIC_WEIGHT = 1009;
    static constexpr int IDC_STATIC_NATIONALITY = 1048;
    static constexpr int IDC_STATIC_COMMENTS = 1021;
    static constexpr int IDC_STATIC_FILENAME = 1110;
    static constexpr int IDC_BUTTON_NO = 7;

    static constexpr int NameLimit = 64;
    static constexpr int AgeLimit = 4;
    static constexpr int NationalityLimit = 20;
    static constexpr int CommentLimit = 255;

    // What Save checks, as typed.
    struct Entry {
        std::wstring height;
        std::wstring age;
        std::wstring weight;
        std::wstring fileName;
        std::wstring comment;
        // False in mode 0, where the file name is neither shown nor used.
        bool checkFileName = true;
        int heightUnit = 0;
        int weightUnit = 0;
    };
    // The outcome: every message in one text (empty: accepted), the control of the last
    // invalid field (0: none), and the values in centimetres, kilograms and years.
    struct Verdict {
        std::wstring messages;
        int focusId = 0;
        double height = 0;
        double weight = 0;
        int age = 0;
        bool Accepted() const { return messages.empty(); }
    };
    static Verdict Validate(const Entry& entry);

    // The rectangle of a control laid out on a dialog of width w in a mode; empty for
    // controls the layout does not place.
    static QRect ControlRect(int id, int w, int mode);
    // The proposed file name: the name with the characters a file name refuses replaced,
    // then the stamp.
    static std::wstring ProposedFileName(std::wstring name, const std::wstring& stamp);

    explicit CDlgUserInfo(QWidget* parent = nullptr);

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetName(const std::wstring& text) { m_name = text; }
    void SetNationality(const std::wstring& text) { m_nationality = text; }
    void SetComment(const std::wstring& text) { m_comment = text; }
    void SetHeight(double cm) { m_height = cm; }
    void SetWeight(double kg) { m_weight = kg; }
    void SetAge(int age) { m_age = age; }
    void SetSex(int sex) { m_sex = sex; }

    double GetHeight() const { return m_height; }
    double GetWeight() const { return m_weight; }
    int GetAge() const { return m_age; }
    int GetSex() const { return m_sex; }
    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetNationality() const { return m_nationality; }
    const std::wstring& GetComment() const { return m_comment; }
    const std::wstring& GetFileName() const { return m_fileName; }
    const std::wstring& GetStamp() const { return m_stamp; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void LayOutControls();
    void OnNameChanged();
    void OnNo();
    std::wstring FieldText(int id) const;

    int m_mode = 0;
    std::wstring m_name;
    std::wstring m_comment;
    std::wstring m_nationality;
    std::wstring m_stamp;
    std::wstring m_fileName;
    double m_height = 0;
    double m_weight = 0;
    int m_age = 0;
    int m_sex = 0;
    int m_heightUnit = 0;
    int m_weightUnit = 0;
};
