// Talvix's case review page (dialog 104), the main window's page 0: the case list with its
// query fields, and the trace panel of an opened case over the list's place. The list side
// lives here: the filtered search, filling the list, clearing the fields, deleting cases,
// editing their patient data, switching panels and writing the diagnosis and doctor texts
// back when the trace panel is left. The trace side is CTraceView.
#pragma once

#include "ecg/review/CaseFilter.h"
#include "ecg/review/CaseList.h"
#include "platform/dialogs/TemplateDialog.h"

#include <QPoint>

#include <memory>
#include <string>
#include <vector>

class CColorStatic;
class CMeasureMode;
class CNumberEdit;
class CReportListCtrl;
class CSkinButton;
class CTraceView;
class QCheckBox;
class QComboBox;
class QDateEdit;

class CCaseReviewDlg : public TemplateDialog {
    Q_OBJECT

public:
    static constexpr int kModifyCommand = 32773;
    static constexpr int kDeleteCommand = 32774;

    // A child page of the main window's page area; OnInitDialog runs with InitDialog().
    explicit CCaseReviewDlg(QWidget* parent = nullptr);
    ~CCaseReviewDlg() override;

    // The main window's page switch: shown (true) runs the search again and shows the list;
    // hidden (false) leaves the trace panel when it is shown.
    virtual void pageActivated(bool shown);

    // The rows of the last search as the list holds them (CaseReviewDlg.cpp).
    struct CaseRows;

    // Runs a list query (its cases in ID order) and puts its rows into the list; a store that
    // fails is said, and only the cases read before the failure are listed and counted.
    void FillCaseList(const CaseQuery& query);
    // The filtered search of the query fields.
    void OnSearch();
    void OnClear();
    void OnTimeFilter();
    // The list panel (false) or the trace panel (true).
    void SetWaveMode(bool wave);
    bool IsWaveMode() const { return m_bWaveMode; }
    // Opens the first selected case into the trace panel.
    void OnCaseReview();
    // A double-click at a page point: inside the shown trace it leaves the trace panel.
    void OnLButtonDblClk(QPoint point);
    // Leaves the trace panel and writes the diagnosis and doctor texts back to the opened case.
    void LeaveTracePanel();
    // Writes the trace panel's diagnosis and doctor texts to the opened case (and its list
    // row); tells the user when the store refuses. Nothing without an opened case.
    void WriteBackTexts();

    void OnDeleteSelected();
    void OnDeleteAll();
    void OnModifyPatient();
    // The context menu of the list at a screen point (nothing without a selected row).
    void OnRclickCaseList(const QPoint& screenPos);
    // Menu commands 32773 and 32774.
    void OnCommand(int id);
    // Button 1553: measure mode on or off (CaseReviewTools.cpp).
    void OnMeasure();
    // Button 1533: the filtered cases into a new CSV file of the CSV folder (CaseReviewTools.cpp).
    void OnExportCsv();
    // fileError: why the file could not be made (errno), 0 when the store failed.
    bool ExportCsv(const std::wstring& path, int& fileError);
    CMeasureMode& Measure() const { return *m_measure; }

    // The query fields as the search reads them (UpdateData first).
    CaseFilterFields ReadFilterFields();
    // Exchanges the members with the controls: true reads the controls, false shows the members.
    void UpdateData(bool save);

    CReportListCtrl& List() const { return *m_listCases; }
    CTraceView& Trace() const { return *m_trace; }
    int RecordCount() const { return m_nRecordCount; }
    const std::wstring& TotalText() const { return m_strTotal; }
    // The selected rows in list order.
    std::vector<int> SelectedRows() const;

    // The filter members, as the data exchange binds them to the controls.
    bool m_bTimeFilter = false;
    std::wstring m_strName;
    std::wstring m_strAgeFrom;
    std::wstring m_strAgeTo;
    int m_nTypeIndex = -1;
    std::wstring m_strRemark;
    std::wstring m_strTotal;
    CaseFilterDate m_dtFrom;
    CaseFilterDate m_dtTo;

protected:
    bool OnInitDialog() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override {}
    void accept() override {}

private:
    void InitListColumns();
    void ApplyColumnWidths();
    void ShowPanelControls();
    void OnDblclkCaseList();
    // The list holds these cases of the query, read when shown; the total counts them.
    void ShowCaseRows(const CaseQuery& query, std::vector<int> ids);
    // When a read of the list's rows failed: only the cases read before it stay listed, and
    // the user is told what the store said. False when no read failed.
    bool SayReadFailure();
    enum class CaseDeleteResult { Deleted, Skipped, FolderKept, FolderRefused, RowFailed };
    // What a delete tells of one case: its words, and the folder at fault and what went wrong
    // there as keys that cases refused alike share.
    struct CaseDeleteNote {
        std::wstring words;
        std::wstring where;
        std::wstring why;
        std::wstring together; // the words of the cause when many cases met it
    };
    // Removes one case whole, or keeps it whole; the note takes what the store said when it
    // refused the row, which folder refused the delete or stayed and why, or (with Deleted)
    // which of its files stayed.
    CaseDeleteResult DeleteOneCase(const std::wstring& idText, const std::wstring& checkTime, CaseDeleteNote& note);
    // Removes the cases in order, tells what stayed, and searches again.
    void DeleteCases(const std::vector<StoredCase>& cases);
    // "The operation failed." with what the store said.
    void SayStoreRefused(const std::wstring& message);
    void RunModify(const std::vector<int>& rows);
    QWidget* Control(int id) const { return GetDlgItem(id); }

    CSkinButton* m_btnExport = nullptr;
    CNumberEdit* m_editAgeTo = nullptr;
    CNumberEdit* m_editAgeFrom = nullptr;
    QComboBox* m_comboType = nullptr;
    CSkinButton* m_btnQuery = nullptr;
    CSkinButton* m_btnClear = nullptr;
    CSkinButton* m_btnDeleteAll = nullptr;
    QComboBox* m_comboSex = nullptr;
    CColorStatic* m_staticHint = nullptr;
    CSkinButton* m_btnCaseReview = nullptr;
    CSkinButton* m_btnPreview = nullptr;
    CSkinButton* m_btnMeasure = nullptr;
    CSkinButton* m_btnPrint = nullptr;
    CSkinButton* m_btnDeleteSelected = nullptr;
    CReportListCtrl* m_listCases = nullptr;
    QCheckBox* m_checkTime = nullptr;
    QDateEdit* m_pickFrom = nullptr;
    QDateEdit* m_pickTo = nullptr;
    CTraceView* m_trace = nullptr;
    std::unique_ptr<CMeasureMode> m_measure;
    std::shared_ptr<CaseRows> m_rows;
    int m_nRecordCount = 0;
    bool m_bWaveMode = false;
};
