/*
 * Wraps one provider recordset and the connection it was first opened on, and keeps the source
 * text so that an empty source reopens the same rows. Each open path closes first, trims the
 * source and goes through OpenRows, which picks the cursor type and its location. Edit and AddNew
 * set a pending state that field writes require and that Update, CancelUpdate or Close clear.
 * Reads and moves pass straight to the provider recordset.
 */
#include "common/store/AdoRecordset.h"

namespace {

constexpr int kEditNone = 0;
constexpr int kEditAdding = 1;
constexpr int kEditEditing = 2;

std::wstring WithoutLeadingSpace(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

} // namespace

// A null database leaves the connection empty until the first Open that is given one.
CADORecordset::CADORecordset(CADODatabase* database)
    : m_recordset(std::make_unique<AdoRecordset>()),
      m_connection(database ? database->GetActiveConnection() : nullptr)
{
}

// Close can throw the provider's error; it is swallowed here because an exception leaving a
// destructor ends the program.
CADORecordset::~CADORecordset()
{
    try {
        Close();
    } catch (const AdoComError&) {
    }
}

bool CADORecordset::OpenRows(const std::shared_ptr<AdoConnection>& connection, const std::vector<AdoVariant>& parameters,
                             int cursorType)
{
    m_recordset->SetCursorType(cursorType);
    // Static cursors use a client-side location; every other cursor type stays on the server side.
    m_recordset->SetCursorLocation(cursorType == adOpenStatic ? adUseClient : adUseServer);
    m_recordset->Open(m_source, connection, parameters);
    // False when the provider left the recordset closed after Open.
    return m_recordset->State() != adStateClosed;
}

bool CADORecordset::Open(const std::shared_ptr<AdoConnection>& connection, const std::wstring& source, int /*kind*/)
{
    return AdoGuard([&] {
        // Closing first cancels any pending edit of the previous rows before the source is
        // replaced.
        Close();
        if (!source.empty()) {
            m_source = source;
        }
        // The kept connection is adopted only once; it is the one IsOpen checks and the
        // one-argument Open passes on.
        if (!m_connection) {
            m_connection = connection;
        }
        // Trimming runs on the kept source too, so a reopen with an empty source uses the same
        // trimmed text.
        m_source = WithoutLeadingSpace(m_source);
        return OpenRows(connection, {});
    });
}

bool CADORecordset::Open(const std::wstring& source, int kind)
{
    return Open(m_connection, source, kind);
}

bool CADORecordset::Open(CADOCommand& command)
{
    return OpenCommand(command, adOpenStatic);
}

bool CADORecordset::OpenForwardOnly(CADOCommand& command)
{
    return OpenCommand(command, adOpenForwardOnly);
}

bool CADORecordset::OpenCommand(CADOCommand& command, int cursorType)
{
    return AdoGuard([&] {
        Close();
        m_source = WithoutLeadingSpace(command.GetText());
        const std::shared_ptr<AdoConnection> connection = command.GetActiveConnection();
        if (!m_connection) {
            m_connection = connection;
        }
        return OpenRows(connection, command.GetParameterValues(), cursorType);
    });
}

bool CADORecordset::IsOpen()
{
    return m_recordset && m_connection && m_connection->State() != adStateClosed &&
        m_recordset->State() != adStateClosed;
}

bool CADORecordset::Close()
{
    // A closed recordset or a closed connection gives false and leaves the edit state untouched.
    if (!IsOpen()) {
        return false;
    }
    if (m_editState != kEditNone) {
        CancelUpdate();
    }
    m_recordset->Close();
    return true;
}

long CADORecordset::GetRecordCount()
{
    // -1 means the provider cannot tell the count, as the header notes for a forward-only open.
    const long count = m_recordset->RecordCount();
    if (count != -1) {
        return count;
    }
    // The count is unknown: walk the rows, then go back to the first.
    long n = 0;
    if (!m_recordset->IsEOF()) {
        m_recordset->MoveFirst();
    }
    while (!m_recordset->IsEOF()) {
        ++n;
        m_recordset->MoveNext();
    }
    // An empty set is left at its end; for three rows the walk counts 3 and then returns to the
    // first.
    if (n > 0) {
        m_recordset->MoveFirst();
    }
    return n;
}

bool CADORecordset::IsEOF()
{
    return m_recordset->IsEOF();
}

void CADORecordset::MoveFirst()
{
    m_recordset->MoveFirst();
}

void CADORecordset::MoveNext()
{
    m_recordset->MoveNext();
}

void CADORecordset::Edit()
{
    // Only the state changes; the provider hears nothing until a field is written or Update runs.
    m_editState = kEditEditing;
}

bool CADORecordset::AddNew()
{
    // Cleared first so that a provider error inside AddNew leaves no pending add behind.
    m_editState = kEditNone;
    m_recordset->AddNew();
    m_editState = kEditAdding;
    return true;
}

bool CADORecordset::Update()
{
    if (m_editState == kEditNone) {
        return true;
    }
    // A provider error leaves the edit pending for Close, CancelUpdate or destruction.
    AdoGuard([&] { m_recordset->Update(); });
    m_editState = kEditNone;
    return true;
}

void CADORecordset::CancelUpdate()
{
    m_recordset->CancelUpdate();
    m_editState = kEditNone;
}

bool CADORecordset::PutFieldValue(const std::wstring& name, const AdoVariant& value)
{
    return AdoGuard([&] {
        if (m_editState == kEditNone) {
            return false;
        }
        m_recordset->SetFieldValue(name, value);
        return true;
    });
}

bool CADORecordset::SetFieldValue(const std::wstring& name, const std::wstring& text)
{
    // For example SetFieldValue(L"Note", L"") writes NULL, not an empty string.
    return PutFieldValue(name, text.empty() ? AdoVariant::Null() : AdoVariant::Text(text));
}

bool CADORecordset::SetFieldValue(const std::wstring& name, int value)
{
    // The whole value: a 16-bit holder would turn 70000 into 4464.
    return PutFieldValue(name, AdoVariant::I4(value));
}

AdoVariant CADORecordset::GetFieldVariant(const std::wstring& name)
{
    return AdoGuard([&] { return m_recordset->FieldValue(name); });
}

bool CADORecordset::GetFieldValue(const std::wstring& name, int& value)
{
    // A field of a tag VariantToInt refuses, such as R8 or UI4, gives false and leaves value as it
    // was.
    return VariantToInt(GetFieldVariant(name), value);
}

bool CADORecordset::GetFieldValue(const std::wstring& name, std::wstring& value, const std::wstring& dateFormat)
{
    return VariantToText(GetFieldVariant(name), value, dateFormat);
}
