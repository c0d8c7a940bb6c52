/*
 * Implements the connection and command wrappers over AdoConnection. Each open or execute runs
 * inside AdoGuard, so provider errors leave as CADOException. A command keeps the database's
 * connection through a shared pointer rather than holding the database itself.
 */
#include "common/store/AdoDatabase.h"

CADODatabase::CADODatabase() : m_connection(std::make_shared<AdoConnection>()) {}

CADODatabase::~CADODatabase()
{
    try {
        Close();
    } catch (const AdoComError&) {
        // Destruction never throws; the connection closes when its last holder goes.
    }
    m_connection.reset();
    m_connectionString.clear();
}

bool CADODatabase::Open(const std::wstring& connectionString, const std::wstring& user, const std::wstring& password)
{
    return AdoGuard([&] {
        if (IsOpen()) {
            Close();
        }
        // An empty string keeps m_connectionString unchanged, so after one successful Open a bare
        // Open() reconnects to the same source.
        if (!connectionString.empty()) {
            m_connectionString = connectionString;
        }
        if (!m_connection) {
            throw AdoComError(AdoCode::InvalidPointer, L"");
        }
        m_connection->Open(m_connectionString, user, password);
        return true;
    });
}

bool CADODatabase::IsOpen()
{
    return m_connection && m_connection->State() != adStateClosed;
}

void CADODatabase::Close()
{
    if (IsOpen()) {
        m_connection->Close();
    }
}

bool CADODatabase::Execute(const std::wstring& statement)
{
    return AdoGuard([&] {
        if (!m_connection) {
            throw AdoComError(AdoCode::InvalidPointer, L"");
        }
        m_connection->SetCursorLocation(adUseClient);
        m_connection->Execute(statement, {});
        return true;
    });
}

std::shared_ptr<AdoConnection> CADODatabase::GetActiveConnection()
{
    return m_connection;
}

// A null database leaves the command without a connection; Execute then throws InvalidPointer,
// which AdoGuard turns into CADOException.
CADOCommand::CADOCommand(CADODatabase* database, std::wstring commandText)
    : m_connection(database ? database->GetActiveConnection() : nullptr), m_text(std::move(commandText))
{
}

std::vector<AdoVariant> CADOCommand::GetParameterValues() const
{
    std::vector<AdoVariant> values;
    values.reserve(m_parameters.size());
    for (const CADOParameter& parameter : m_parameters) {
        values.push_back(parameter.GetValue());
    }
    return values;
}

bool CADOCommand::Execute(long* recordsAffected)
{
    return AdoGuard([&] {
        if (!m_connection) {
            throw AdoComError(AdoCode::InvalidPointer, L"");
        }
        // Values go in the order AddParameter added them and fill the "?" placeholders one to one;
        // a count that differs from the statement's makes BindAll raise MissingParameter.
        const int changed = m_connection->Execute(m_text, GetParameterValues());
        if (recordsAffected) {
            *recordsAffected = changed;
        }
        return true;
    });
}
