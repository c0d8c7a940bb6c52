// The ADO-style recordset over the case database: opens a statement or a table on a
// `CADODatabase`, counts and walks its rows, adds or edits a row and reads and writes field
// values. Guarded operations throw `CADOException`; the others let the provider's
// `AdoComError` through.
#pragma once

#include "common/store/AdoDatabase.h"

#include <memory>
#include <string>

class CADORecordset {
public:
    explicit CADORecordset(CADODatabase* database);
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;
    virtual ~CADORecordset();

    // Closes first; a non-empty source replaces the kept one (leading blanks removed), an
    // empty one reopens it. Kinds 0 and 1 open alike. True when rows are open. Guarded.
    bool Open(const std::shared_ptr<AdoConnection>& connection, const std::wstring& source, int kind);
    bool Open(const std::wstring& source, int kind = 0);
    // The rows of a parameterised statement. Guarded.
    bool Open(CADOCommand& command);
    // The same rows read one at a time as MoveNext walks them, for callers that read each row
    // once from the first to the last: nothing is held beyond the current row, the count is
    // unknown (GetRecordCount walks to the end), MoveFirst works only before the first MoveNext
    // and no row can be changed. Guarded.
    bool OpenForwardOnly(CADOCommand& command);
    bool IsOpen();
    // Cancels a pending change, then closes; false when nothing was open.
    bool Close();
    const std::wstring& GetSource() const { return m_source; }

    long GetRecordCount();
    bool IsEOF();
    void MoveFirst();
    void MoveNext();

    void Edit();
    bool AddNew();
    // Writes the pending new or edited row; TRUE at once when nothing is pending. Guarded.
    bool Update();
    void CancelUpdate();

    // Field writes need a pending AddNew or Edit; otherwise false and nothing is written.
    // An empty text stores NULL. Guarded.
    bool SetFieldValue(const std::wstring& name, const std::wstring& text);
    bool SetFieldValue(const std::wstring& name, const wchar_t* text) { return SetFieldValue(name, std::wstring(text ? text : L"")); }
    bool SetFieldValue(const std::wstring& name, int value);
    bool PutFieldValue(const std::wstring& name, const AdoVariant& value);

    // Field reads of the current row, converted as VariantToInt / VariantToText do; false
    // (out unchanged) for a value of a kind they do not convert. Guarded.
    bool GetFieldValue(const std::wstring& name, int& value);
    bool GetFieldValue(const std::wstring& name, std::wstring& value, const std::wstring& dateFormat = {});
    // The field's raw value. Guarded.
    AdoVariant GetFieldVariant(const std::wstring& name);

private:
    bool OpenCommand(CADOCommand& command, int cursorType);
    bool OpenRows(const std::shared_ptr<AdoConnection>& connection, const std::vector<AdoVariant>& parameters,
                  int cursorType = adOpenStatic);

    std::unique_ptr<AdoRecordset> m_recordset;
    std::shared_ptr<AdoConnection> m_connection;
    int m_editState = 0; // 0 nothing pending, 1 adding a row, 2 editing the current row
    std::wstring m_source;
};
